// File | Contact sheet... on the real window: the sheet made off the UI thread while the dialog
// shows its progress, saved with its header and named as snapshots are; Cancel stops it.
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "settings/Settings.h"
#include "snapshot/ContactSheetDialog.h"

#include <QAction>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class TestContactSheetWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env_ = new TestEnv; }
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void sheetIsMadeAndNamedLikeASnapshot();
    void cancelStopsTheSheet();

private:
    QStringList written() const { return QDir(Settings.Path).entryList(QDir::Files, QDir::Name); }
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

void TestContactSheetWindow::init()
{
    w_ = testwindow::create(testwindow::Show::Active);
    Settings.SaveMode = false;
    Settings.Extension = "png";
    QDir(Settings.Path).removeRecursively();
    QVERIFY(QDir().mkpath(Settings.Path));
}

void TestContactSheetWindow::cleanup()
{
    delete w_;
    w_ = nullptr;
    Settings.NameTemplate.clear();
}

void TestContactSheetWindow::sheetIsMadeAndNamedLikeASnapshot()
{
    Settings.NameTemplate = "{video}_sheet";
    testwindow::openFixture(*w_, "clip.mp4");
    int most = 0;
    bool played = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TFormContactSheet *>(modal);
        QVERIFY(dialog);
        dialog->EditColumns->setValue(3);
        dialog->EditRows->setValue(2);
        dialog->EditWidth->setValue(640);
        QTest::mouseClick(dialog->BtnMake, Qt::LeftButton);
        QVERIFY(dialog->Making());
        // The window goes on playing while the sheet is made.
        while (dialog->isVisible())
            QTest::qWait(5);
        most = dialog->Progress->value();
        played = w_->Playing();
    });
    w_->ContactSheet1->trigger();
    QVERIFY(played);
    QCOMPARE(most, 6);
    QCOMPARE(written(), QStringList{"clip_sheet.png"});
    const QImage sheet(Settings.Path + "clip_sheet.png");
    // Two rows of 4:3 tiles about 207 wide, with their captions, under the header block.
    QCOMPARE(sheet.width(), 640);
    QVERIFY2(sheet.height() > 2 * (155 + 12) + 40, qPrintable(QString::number(sheet.height())));
}

void TestContactSheetWindow::cancelStopsTheSheet()
{
    testwindow::openFixture(*w_, "clip.mp4");
    bool stillOpen = false;
    bool stopped = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TFormContactSheet *>(modal);
        QVERIFY(dialog);
        dialog->EditColumns->setValue(10);
        dialog->EditRows->setValue(10);
        QTest::mouseClick(dialog->BtnMake, Qt::LeftButton);
        QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
        stopped = !dialog->Making() && dialog->BtnMake->isEnabled();
        QTest::qWait(1500); // time for a result that must not come
        stillOpen = dialog->isVisible();
        QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
    });
    w_->ContactSheet1->trigger();
    QVERIFY(stopped);
    QVERIFY(stillOpen);
    QCOMPARE(written(), QStringList());
}

QTEST_MAIN(TestContactSheetWindow)
#include "tst_contactsheetwindow.moc"
