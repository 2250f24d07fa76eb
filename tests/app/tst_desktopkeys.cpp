// The keys a desktop user expects, on the real window: Ctrl+O opens, Ctrl+Q quits, F11 and Esc
// go in and out of full screen, Ctrl+0 fits the picture and Ctrl+1 shows it at 100 %.
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/editing/ImageView.h"

#include <QAction>
#include <QFileDialog>
#include <QSpinBox>
#include <QtTest>

class TestDesktopKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env_ = new TestEnv; }
    void cleanupTestCase() { delete env_; }
    void init() { w_ = testwindow::create(testwindow::Show::Active); }
    void cleanup()
    {
        delete w_;
        w_ = nullptr;
    }
    void ctrlOOpensTheOpenDialog();
    void fullScreenInAndOut();
    void zoomKeys();
    void ctrlQQuits();

private:
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

void TestDesktopKeys::ctrlOOpensTheOpenDialog()
{
    bool opened = false;
    onNextModal([&](QWidget *modal) {
        opened = qobject_cast<QFileDialog *>(modal) != nullptr;
        modal->close();
    });
    QTest::keyClick(w_, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(opened);
}

void TestDesktopKeys::fullScreenInAndOut()
{
    // Esc means nothing to a window that is not full screen.
    QVERIFY(!w_->LeaveFullScreen1->isEnabled());
    QTest::keyClick(w_, Qt::Key_F11);
    QTRY_VERIFY(w_->isFullScreen());
    QVERIFY(w_->FullScreen1->isChecked());
    QTest::keyClick(w_, Qt::Key_Escape);
    QTRY_VERIFY(!w_->isFullScreen());
    QVERIFY(!w_->FullScreen1->isChecked());
    QTest::keyClick(w_, Qt::Key_F11);
    QTRY_VERIFY(w_->isFullScreen());
    QTest::keyClick(w_, Qt::Key_F11);
    QTRY_VERIFY(!w_->isFullScreen());
    QVERIFY(!w_->LeaveFullScreen1->isEnabled());
}

void TestDesktopKeys::zoomKeys()
{
    testwindow::openFixture(*w_, "letterbox.mp4");
    testwindow::pause(*w_);
    w_->PositionSec = 0.5f;
    w_->SeekToPosition();
    // 1920 x 1080 in a view 1022 wide: fitting zooms out to about half.
    QTest::keyClick(w_, Qt::Key_0, Qt::ControlModifier);
    QVERIFY2(w_->TrackBarZoom->value() < 60, qPrintable(QString::number(w_->TrackBarZoom->value())));
    QVERIFY(std::abs(w_->ImageEnView1->ZoomX() - 100) > 10);
    QTest::keyClick(w_, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(w_->TrackBarZoom->value(), 100);
    QCOMPARE(w_->ImageEnView1->ZoomX(), 100.0);
}

void TestDesktopKeys::ctrlQQuits()
{
    QTest::keyClick(w_, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w_->isVisible());
}

QTEST_MAIN(TestDesktopKeys)
#include "tst_desktopkeys.moc"
