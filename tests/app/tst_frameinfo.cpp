// The frame shown, on screen: "Frame N  h:mm:ss.mmm" with the index as --frame counts and the
// frame's own start, exact on variable frame rates; "Go to frame..." (Ctrl+G); and snapshots
// named by a template from the same index and time. On the real window with videos whose
// frames carry their own index.
#include "FrameIndex.h"
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/GoToFrameDialog.h"
#include "settings/Settings.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

namespace {

// Start of frame n of vfr.mkv in ms, as the clip was made (tests/fixtures).
int vfrStartMs(int n)
{
    return n * 40 + (n / 2) * 20 + (n / 10) * 100;
}

QString label(int frame, int ms)
{
    return QStringLiteral("Frame %1  0:00:%2.%3")
        .arg(frame)
        .arg(ms / 1000, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

} // namespace

class TestFrameInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env_ = new TestEnv; }
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void stepsShowTheExactFrameAndTime();
    void goToFrameTakesAnIndex_data();
    void goToFrameTakesAnIndex();
    void playingKeepsTheLabelGoing();
    void damagedFrameIsSaidToBe();
    void longReportStopsShortOfTheLabel();
    void templateNamesAutomaticSnapshots();

private:
    // Opens a fixture paused, once its frame table is read.
    void openPaused(const QString &name);
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

void TestFrameInfo::init()
{
    w_ = testwindow::create(testwindow::Show::Active);
}

void TestFrameInfo::cleanup()
{
    delete w_;
    w_ = nullptr;
}

void TestFrameInfo::openPaused(const QString &name)
{
    testwindow::openFixture(*w_, name);
    testwindow::pause(*w_);
    QTRY_VERIFY_WITH_TIMEOUT(w_->GoToFrame1->isEnabled(), 10000);
}

void TestFrameInfo::stepsShowTheExactFrameAndTime()
{
    openPaused("vfr.mkv");
    // Into frame 8 (its middle), then stepping across the longer gaps at frames 10 and 20.
    w_->PositionSec = (vfrStartMs(8) + vfrStartMs(9)) / 2000.0f;
    w_->SeekToPosition();
    QCOMPARE(w_->LabelFrame->text(), label(8, vfrStartMs(8)));
    for (int n = 9; n <= 21; ++n) {
        QTest::keyClick(w_, Qt::Key_Period);
        QCOMPARE(readFrameIndex(w_->ImageEnView1->Bitmap()), n);
        QCOMPARE(w_->LabelFrame->text(), label(n, vfrStartMs(n)));
    }
    QTest::keyClick(w_, Qt::Key_Comma);
    QCOMPARE(w_->LabelFrame->text(), label(20, vfrStartMs(20)));
}

void TestFrameInfo::goToFrameTakesAnIndex_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("stopped"); // Stop tore the graph down first
    QTest::newRow("variable rate") << "vfr.mkv" << 37 << vfrStartMs(37) << false;
    QTest::newRow("the first") << "vfr.mkv" << 0 << 0 << false;
    QTest::newRow("the last") << "vfr.mkv" << 59 << vfrStartMs(59) << false;
    QTest::newRow("25 fps") << "clip.mp4" << 123 << 123 * 40 << false;
    QTest::newRow("after Stop") << "vfr.mkv" << 37 << vfrStartMs(37) << true;
}

void TestFrameInfo::goToFrameTakesAnIndex()
{
    QFETCH(QString, clip);
    QFETCH(int, frame);
    QFETCH(int, ms);
    QFETCH(bool, stopped);
    openPaused(clip);
    if (stopped)
        w_->Stop1Click();
    QString range;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TFormGoToFrame *>(modal);
        QVERIFY(dialog);
        range = dialog->LabelRange->text();
        dialog->EditFrame->setValue(frame);
        QTest::keyClick(dialog->EditFrame, Qt::Key_Return);
    });
    QTest::keyClick(w_, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(range, clip == "vfr.mkv" ? QString("0 - 59") : QString("0 - 199"));
    QCOMPARE(readFrameIndex(w_->ImageEnView1->Bitmap()), frame);
    QCOMPARE(w_->LabelFrame->text(), label(frame, ms));
    QCOMPARE(w_->DShow->State(), VideoGraph::gsPaused);
}

// A report as long as the status bar is cut before the frame's label, never drawn beneath it.
void TestFrameInfo::longReportStopsShortOfTheLabel()
{
    openPaused("vfr.mkv");
    QTRY_VERIFY(!w_->LabelFrame->text().isEmpty());
    w_->StatusBar1->setText(QString(400, QChar('W')));
    const QImage panel = w_->StatusBar1->grab().toImage();
    const QRect label = w_->LabelFrame->geometry().translated(-w_->StatusBar1->pos());
    const int textLeft = label.right() - w_->LabelFrame->fontMetrics().horizontalAdvance(w_->LabelFrame->text());
    const QRgb background = w_->StatusBar1->Color().rgb();
    const int bottom = panel.height() - 1;
    for (int x = textLeft; x <= label.right(); ++x) {
        for (int y = 3; y < panel.height() - 3; ++y)
            QVERIFY2(panel.pixel(x, y) == background, qPrintable(QString("report drawn at %1,%2").arg(x).arg(y)));
        // The panel's bevel still runs along the whole bar.
        QCOMPARE(panel.pixel(x, bottom), panel.pixel(5, bottom));
    }
}

// A frame the decoder patched up says so beside its time; the sound one after it does not.
void TestFrameInfo::damagedFrameIsSaidToBe()
{
    openPaused("damaged.m2v");
    w_->PositionSec = 0;
    w_->SeekToPosition();
    QCOMPARE(w_->LabelFrame->text(), label(0, 0) + "  damaged in the file");
    QTest::keyClick(w_, Qt::Key_Period);
    QCOMPARE(w_->LabelFrame->text(), label(1, 40));
}

void TestFrameInfo::playingKeepsTheLabelGoing()
{
    testwindow::openFixture(*w_, "clip.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(w_->GoToFrame1->isEnabled(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w_->LabelFrame->text().startsWith("Frame ")
                                 && w_->LabelFrame->text().section(' ', 1, 1).toInt() > 10,
                             5000);
    // Paused: the label catches up with the frame left in the view. A frame delivered just
    // before the pause may still reach the view after it, so the frame is read as the label is.
    testwindow::pause(*w_);
    const auto shownLabel = [&] {
        const int shown = readFrameIndex(w_->ImageEnView1->Bitmap());
        return label(shown, shown * 40);
    };
    QTRY_COMPARE(w_->LabelFrame->text(), shownLabel());
}

void TestFrameInfo::templateNamesAutomaticSnapshots()
{
    Settings.SaveMode = false;
    Settings.Extension = "png";
    Settings.NameTemplate = "{video}_{time}_{frame}_{n}";
    QDir(Settings.Path).removeRecursively();
    QVERIFY(QDir().mkpath(Settings.Path));
    // Before the frame table is read: the name waits for it.
    testwindow::openFixture(*w_, "vfr.mkv");
    testwindow::pause(*w_);
    w_->PositionSec = (vfrStartMs(12) + vfrStartMs(13)) / 2000.0f;
    w_->SeekToPosition();
    QTest::keyClick(w_, Qt::Key_Return);
    QTest::keyClick(w_, Qt::Key_Return);
    // No number in the template: the same frame twice claims _2.
    Settings.NameTemplate = "{video}_{time}";
    QTest::keyClick(w_, Qt::Key_Return);
    QTest::keyClick(w_, Qt::Key_Return);
    Settings.NameTemplate.clear();
    QTest::keyClick(w_, Qt::Key_Return);
    QDir folder(Settings.Path);
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
             (QStringList{"snapshot_1.png", "vfr_0-00-00.700.png", "vfr_0-00-00.700_12_1.png",
                          "vfr_0-00-00.700_12_2.png", "vfr_0-00-00.700_2.png"}));
    for (const QString &name : folder.entryList(QDir::Files))
        QCOMPARE(readFrameIndex(QImage(folder.filePath(name))), 12);

    // Stop (as the end does) tears the graph down and the view keeps frame 12: its snapshot is
    // named by that frame, not left without one.
    QVERIFY(folder.removeRecursively() && QDir().mkpath(Settings.Path));
    Settings.NameTemplate = "{video}_{time}_{frame}";
    w_->Stop1Click();
    QVERIFY(!w_->DShow->GraphCreated());
    QTest::keyClick(w_, Qt::Key_Return);
    QCOMPARE(folder.entryList(QDir::Files), QStringList{"vfr_0-00-00.700_12.png"});
    QCOMPARE(readFrameIndex(QImage(folder.filePath("vfr_0-00-00.700_12.png"))), 12);
}

QTEST_MAIN(TestFrameInfo)
#include "tst_frameinfo.moc"
