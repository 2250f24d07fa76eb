// Black bars in the main window: the toolbar toggle of the CropBars setting, the bars of the
// open video found off the UI thread, and the view and snapshots cut to the picture inside them.
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QDir>
#include <QToolButton>
#include <QtTest>

class TestBarsInWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env_ = new TestEnv; }
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void viewAndSnapshotAreCut();
    void toggleTurnsTheSettingOnAndOff();

private:
    QSize shown() const { return w_->ImageEnView1->Bitmap().size(); }
    // Opens a fixture and shows its frame at 0.5 s, paused.
    void openPaused(const QString &name);
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

void TestBarsInWindow::init()
{
    w_ = testwindow::create(testwindow::Show::Active);
}

void TestBarsInWindow::cleanup()
{
    delete w_;
    w_ = nullptr;
    Settings.CropBars = 0;
}

void TestBarsInWindow::openPaused(const QString &name)
{
    testwindow::openFixture(*w_, name);
    testwindow::pause(*w_);
    w_->PositionSec = 0.5f;
    w_->SeekToPosition();
}

void TestBarsInWindow::viewAndSnapshotAreCut()
{
    Settings.CropBars = 1;
    Settings.SaveMode = false; // a running name, no dialog
    Settings.Geometry = 0;
    QDir(Settings.Path).removeRecursively();
    QDir().mkpath(Settings.Path);
    openPaused("letterbox.mp4");
    QVERIFY(w_->ButtonCropBars->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QSize(1920, 800), 10000);
    QTest::keyClick(w_, Qt::Key_Return);
    const QStringList written = QDir(Settings.Path).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    QCOMPARE(QImage(Settings.Path + written.first()).size(), QSize(1920, 800));
}

void TestBarsInWindow::toggleTurnsTheSettingOnAndOff()
{
    openPaused("pillarbox.mp4");
    QVERIFY(!w_->ButtonCropBars->isChecked());
    QCOMPARE(shown(), QSize(640, 360));
    // On: the bars are looked for now, and the paused picture is cut once they are found.
    w_->ButtonCropBars->click();
    QCOMPARE(Settings.CropBars, 1);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QSize(480, 360), 10000);
    // Off and on again: at once, the bars of this video are known.
    w_->ButtonCropBars->click();
    QCOMPARE(Settings.CropBars, 0);
    QCOMPARE(shown(), QSize(640, 360));
    w_->ButtonCropBars->click();
    QCOMPARE(shown(), QSize(480, 360));
}

QTEST_MAIN(TestBarsInWindow)
#include "tst_barsinwindow.moc"
