// The windows on a screen scaled by two (QT_SCALE_FACTOR=2): pictures drawn at the screen's own
// resolution, a zoom of 100 % showing one picture pixel per device pixel, and every window on a
// small screen (1280 x 800, so 640 x 400 at this scale) within its available area.
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/DvdWindow.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/RecomWindow.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/PicturePopup.h"
#include "platform/controls/ScreenFit.h"
#include "platform/editing/ImageView.h"
#include "platform/editing/PreviewsDialog.h"
#include "settings/GoToFrameDialog.h"
#include "settings/OptionsDialog.h"
#include "settings/SetPositionDialog.h"
#include "settings/Settings.h"
#include "snapshot/ContactSheetDialog.h"
#include "snapshot/EditWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// A picture no resampling leaves as it is: one-pixel lines and a pixel of every colour step.
QImage sharpPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, (x + y) % 2 ? QColor(255, x * 255 / width, 0) : QColor(0, 0, y * 255 / height));
    return picture;
}

} // namespace

class TestScaledScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        env_ = std::make_unique<TestEnv>();
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }

    void glyphsAndBannerHaveDevicePixels()
    {
        std::unique_ptr<TForm_Tessarine> w(testwindow::create(testwindow::Show::Shown));
        // A picture made at 24 x 24 pixels would come back as it is, to be enlarged on the screen.
        for (QToolButton *button : {w->ButtonPlayPause, w->ButtonOpen, w->ButtonSnapshot, w->ButtonOptions,
                                    w->ButtonOpenDVD}) {
            const QPixmap glyph = button->icon().pixmap(QSize(24, 24), 2.0);
            QCOMPARE(glyph.size(), QSize(48, 48));
            QCOMPARE(glyph.devicePixelRatio(), 2.0);
        }
        for (const QPixmap &flag : w->ImageListFlags)
            QCOMPARE(flag.size(), QSize(36, 24));
        TFormAbout about(VersionText, w.get());
        const QPixmap banner = about.Image1->pixmap();
        QCOMPARE(banner.deviceIndependentSize().toSize(), about.Image1->size());
        QCOMPARE(banner.size(), about.Image1->size() * 2);
    }

    void zoom100ShowsPicturePixelsOnDevicePixels()
    {
        ImageView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage picture = sharpPicture(120, 80);
        view.Bitmap() = picture;
        view.Update();
        QCOMPARE(view.ZoomX(), 100.0);
        QCOMPARE(view.PictureRect().size(), QSize(60, 40));
        const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        const QRect target = view.PictureRect();
        QImage area = shown.copy(QRect(target.topLeft() * 2, target.size() * 2));
        area.setDevicePixelRatio(1.0);
        QCOMPARE(area, picture);

        // Fit counts device pixels too: 120 x 80 fills the 800 device pixels across at 667 %.
        view.Fit();
        QCOMPARE(qRound(view.ZoomX()), 667);
        QCOMPARE(view.PictureRect().size(), QSize(400, 267));
    }

    void windowsStayOnTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("Russian") << "Russian";
    }

    void windowsStayOnTheScreen()
    {
        QFETCH(QString, language);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area.size(), QSize(640, 400));
        std::unique_ptr<TForm_Tessarine> w(testwindow::create(testwindow::Show::Hidden));
        Settings.Language = language;
        w->TranslateWindow(w.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const auto onScreen = [&](QWidget *window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The frame comes with the window on the screen, and the window is fitted with it.
            QTRY_VERIFY2(area.contains(window->windowHandle()->frameGeometry()),
                         qPrintable(window->objectName() + ": " + QDebug::toString(window->windowHandle()->frameGeometry())));
        };
        onScreen(w.get());
        QVERIFY(w->width() < 1022); // made smaller, not only moved
        // Every control of the toolbar within the window, none over another: what does not fit
        // in one row goes to a second.
        const QList<QWidget *> toolbar = w->Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QVERIFY(toolbar.size() >= 12);
        const QRect inside = w->Panel1->rect().intersected(QRect(w->Panel1->mapFrom(w.get(), QPoint()), w->size()));
        for (QWidget *control : toolbar) {
            if (control->isHidden())
                continue;
            QVERIFY2(inside.contains(control->geometry()), qPrintable(control->objectName()));
            for (QWidget *other : toolbar)
                QVERIFY2(other == control || other->isHidden() || !other->geometry().intersects(control->geometry()),
                         qPrintable(control->objectName() + " / " + other->objectName()));
        }
        QVERIFY(w->PaintBox1->geometry().top() >= w->Panel1->geometry().bottom());

        std::vector<std::unique_ptr<QWidget>> windows;
        windows.emplace_back(new TFormOptions(w.get()));
        windows.emplace_back(new TFormSetPosition(w.get()));
        windows.emplace_back(new TFormGoToFrame(w.get()));
        windows.emplace_back(new TFormEdit(w.get()));
        windows.emplace_back(new TFormPreviews(sharpPicture(320, 240), TFormEdit::ColorPages, true, w.get()));
        windows.emplace_back(new TFormContactSheet(w.get()));
        windows.emplace_back(new TFormHelp(w.get()));
        windows.emplace_back(new TFormRecom(w.get()));
        windows.emplace_back(new TFormDVD(w.get()));
        windows.emplace_back(new TFormAbout(VersionText, w.get()));
        for (const auto &window : windows) {
            w->TranslateWindow(window.get());
            window->show();
            onScreen(window.get());
            window->hide();
        }

        // The Options dialog is larger than the screen: its controls scroll, and still work.
        auto *options = static_cast<TFormOptions *>(windows.front().get());
        options->show();
        auto *scroll = options->findChild<QScrollArea *>();
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(options->BtnOk);
        QVERIFY(scroll->viewport()->rect().contains(options->BtnOk->mapTo(scroll->viewport(), options->BtnOk->rect().center())));
        QTest::mouseClick(options->BtnOk, Qt::LeftButton);
        QCOMPARE(options->result(), int(QDialog::Accepted));
    }

    // A window shown is watched for its frame a few seconds at most, and not at all once hidden:
    // a dialog kept hidden must not wake the program twenty times a second for good.
    void hiddenWindowIsWatchedNoLonger()
    {
        ScreenFit::Install();
        QDialog dialog;
        dialog.resize(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto watch = [&] { return dialog.findChild<QTimer *>(QStringLiteral("ScreenFitFrameWatch")); };
        QVERIFY(watch());
        dialog.hide();
        QTRY_VERIFY_WITH_TIMEOUT(!watch(), 1000);
    }

    void timelineIsDrawnAtDevicePixels()
    {
        // The bar's canvas holds the device pixels, and the marker still leaves no trace where
        // it was (drawn twice with the not-xor mix).
        std::unique_ptr<TForm_Tessarine> w(testwindow::create(testwindow::Show::Shown));
        w->DurationSec = 60;
        w->PositionSec = 30;
        w->VideoOpened = true;
        w->DrawTimeline();
        const QImage &canvas = w->PaintBox1->Canvas();
        QCOMPARE(canvas.devicePixelRatio(), 2.0);
        QCOMPARE(canvas.size(), canvas.deviceIndependentSize().toSize() * 2);
        const QImage before = canvas.copy();
        w->PositionSec = 33;
        w->MoveMarker();
        QVERIFY(w->PaintBox1->Canvas() != before);
        w->PositionSec = 30;
        w->MoveMarker();
        QCOMPARE(w->PaintBox1->Canvas(), before);
    }

    void mainWindowOpensAtDevicePixels()
    {
        std::unique_ptr<TForm_Tessarine> w(testwindow::create(testwindow::Show::Shown));
        testwindow::openFixture(*w, "clip.avi");
        testwindow::pause(*w);
        w->PositionSec = 1.0f;
        w->SeekToPosition();
        QCOMPARE(w->TrackBarZoom->value(), 100);
        QCOMPARE(w->ImageEnView1->Bitmap().size(), QSize(320, 240));
        QCOMPARE(w->ImageEnView1->PictureRect().size(), QSize(160, 120));

        // The timeline's preview is decoded at the device pixels of its 160-pixel width.
        const int x = 35 + (w->OuterWidth() - 70) / 2;
        QTest::mouseMove(w->PaintBox1, QPoint(x, w->BarAxisY));
        QTRY_VERIFY(w->PreviewPopup1->isVisible());
        QCOMPARE(w->PreviewPopup1->Picture().size(), QSize(320, 240));
        QCOMPARE(w->PreviewPopup1->Picture().devicePixelRatio(), 2.0);
        QCOMPARE(w->PreviewPopup1->width(), 160 + 4);
    }

private:
    std::unique_ptr<TestEnv> env_;
};

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    // A small screen, as a netbook's or a virtual machine's.
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
               < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    TestScaledScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledscreen.moc"
