// The main window with a clip only the fallback player takes (shorter than one second) and with a
// file no player opens.
#include "app/MainWindow.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVideoWidget>
#include <QtTest>

#include <sys/stat.h>

#include "FallbackTestClip.h"
#include "ModalHelper.h"
#include "TestFiles.h"

namespace {

// Decodes a PNG with netpbm, not with the library that wrote it.
QImage readPngWithNetpbm(const QString &path)
{
    QProcess decoder;
    decoder.start(QStringLiteral("pngtopnm"), {path});
    if (!decoder.waitForFinished(30000) || decoder.exitCode() != 0)
        return {};
    const QByteArray data = decoder.readAllStandardOutput();
    // A raw P6 header: magic, width, height, maxval, each followed by one whitespace byte.
    QList<QByteArray> fields;
    qsizetype pos = 0;
    while (fields.size() < 4 && pos < data.size()) {
        while (pos < data.size() && QChar(data[pos]).isSpace())
            ++pos;
        const qsizetype start = pos;
        while (pos < data.size() && !QChar(data[pos]).isSpace())
            ++pos;
        fields << data.mid(start, pos - start);
    }
    ++pos;
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255")
        return {};
    const int width = fields[1].toInt();
    const int height = fields[2].toInt();
    if (data.size() - pos < qsizetype(width) * height * 3)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), data.constData() + pos + qsizetype(y) * width * 3, size_t(width) * 3);
    return image;
}

bool near(QRgb pixel, QColor expected)
{
    const int tolerance = 40; // lossy clip; a flip or a swapped channel is far off
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

} // namespace

class TestFallbackMode : public QObject {
    Q_OBJECT
    TestEnv env_; // before the window: it loads the settings while it is built
    QTemporaryDir dir_;
    QString clip_;     // a copy of the fallback clip, with sound
    QString notVideo_; // a text file named .avi
    QString pipe_;     // a named pipe called .avi that nobody writes to
    TForm_Tessarine *window_ = nullptr;

    QVideoWidget *picture() const
    {
        for (QVideoWidget *w : window_->ImageEnView1->viewport()->findChildren<QVideoWidget *>()) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    void openAsCallersDo(const QString &path)
    {
        window_->DisconnectGraph();
        window_->OpenVideo(path);
        window_->SetCaptionForFile(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        clip_ = dir_.filePath("short.avi");
        QVERIFY(QFile::copy(fixturePath("fallback.avi"), clip_));
        notVideo_ = dir_.filePath("notvideo.avi");
        QFile text(notVideo_);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is a text file, not a video.\n");
        text.close();
        pipe_ = dir_.filePath("pipe.avi");
        QVERIFY(mkfifo(QFile::encodeName(pipe_).constData(), 0600) == 0);

        window_ = new TForm_Tessarine;
        Settings.FirstStart = false; // no first-start dialog in the way
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        // Size the window so the view's drawing area is 1022 x 404.
        QWidget *viewport = window_->ImageEnView1->viewport();
        for (int i = 0; i < 3 && viewport->size() != QSize(1022, 404); ++i) {
            window_->resize(window_->size() + QSize(1022, 404) - viewport->size());
            QCoreApplication::processEvents();
        }
        QCOMPARE(viewport->size(), QSize(1022, 404));
    }

    void cleanupTestCase() { delete window_; }

    void shortClipPlaysInFallbackPlayer()
    {
        openAsCallersDo(clip_);
        QVERIFY(window_->MediaPlayerMode);
        QCOMPARE(window_->DurationSec, 1);
        QVERIFY(window_->VideoOpened);
        QCOMPARE(window_->VideoWidth, 640);
        QCOMPARE(window_->VideoHeight, 480);
        QCOMPARE(window_->ButtonPlayPause->text(), QString("Pause"));
        QVERIFY(window_->Playing());
        QCOMPARE(window_->TrackBarZoom->value(), 100);
        QVERIFY(window_->windowTitle().endsWith(" :: short.avi"));
        // Native size, centred; taller than the view, so it starts at the top.
        QCOMPARE(window_->MediaPlayer1->DisplayRect(), QRect(191, 0, 640, 480));
        QVERIFY(picture());
        QCOMPARE(picture()->geometry(), QRect(191, 0, 640, 404)); // cut off at the view's bottom
        QTRY_VERIFY_WITH_TIMEOUT(window_->MediaPlayer1->Position() > 0, 3000);
    }

    void zoomAndFitPlaceThePicture()
    {
        window_->TrackBarZoom->setValue(50);
        QCOMPARE(window_->MediaPlayer1->DisplayRect(), QRect(351, 82, 320, 240));
        QCOMPARE(picture()->geometry(), QRect(351, 82, 320, 240));

        // The spin edit has no bounds: a huge zoom keeps the picture to the view, a negative one
        // hides it.
        window_->TrackBarZoom->setValue(10000);
        QCOMPARE(window_->MediaPlayer1->DisplayRect(), QRect(0, 0, 64000, 48000));
        QCOMPARE(picture()->geometry(), QRect(0, 0, 1022, 404));
        window_->TrackBarZoom->setValue(-50);
        QVERIFY(!picture());

        window_->ButtonFit->click();
        QCOMPARE(window_->MediaPlayer1->DisplayRect(), QRect(242, 0, 538, 404));
        QCOMPARE(picture()->geometry(), QRect(242, 0, 538, 404));
        QCOMPARE(window_->TrackBarZoom->value(), 84);
    }

    void playPauseAndStopKeepThePlayerPosition()
    {
        FallbackPlayer *player = window_->MediaPlayer1;
        window_->SetPlayingState(true);
        player->SetPosition(0);
        player->Play();
        QTRY_VERIFY(player->Position() > 100);

        window_->ButtonPlayPauseClick();
        QCOMPARE(window_->ButtonPlayPause->text(), QString("Play"));
        const qint64 paused = restingPosition(*player);
        QVERIFY(paused > 100);
        QVERIFY(paused < player->TrackLength() - 100); // it did not just run to the end

        window_->ButtonPlayPauseClick();
        QCOMPARE(window_->ButtonPlayPause->text(), QString("Pause"));
        QTRY_VERIFY(player->Position() > paused);

        // Stop: the window's position goes to 0, the player stays where it was.
        window_->Stop1Click();
        QCOMPARE(window_->ButtonPlayPause->text(), QString("Play"));
        QCOMPARE(window_->PositionSec, 0.0f);
        const qint64 stopped = restingPosition(*player);
        QVERIFY(stopped > paused);
        QVERIFY(stopped < player->TrackLength() - 40);
        QVERIFY(window_->MediaPlayerMode);
        QVERIFY(player->IsOpen());
    }

    void snapshotWritesTheFallbackFrame()
    {
        FallbackPlayer *player = window_->MediaPlayer1;
        player->SetPosition(200); // the player rests paused after the stop
        QTRY_COMPARE(fallbackClipFrame(player->CurrentFrame()), 5);

        QTemporaryDir out;
        QVERIFY(out.isValid());
        Settings.SaveMode = false;
        Settings.NeedEdit = false;
        Settings.Path = out.path() + "/";
        Settings.SaveName = "shot";
        Settings.Extension = "png";
        Settings.FlipVert = false;
        Settings.FlipHor = true;
        Settings.Geometry = 0;
        window_->ButtonSnapshotClick();

        const QString first = out.filePath("shot_1.png");
        QVERIFY(QFile::exists(first));
        QVERIFY(window_->StatusBar1->text().endsWith(first));
        const QImage mirrored = readPngWithNetpbm(first);
        QCOMPARE(mirrored.size(), QSize(640, 480));
        // The frame the player shows, flipped left to right as the view would show it: the red
        // quarter is now top right.
        QCOMPARE(fallbackClipFrame(mirrored.mirrored(true, false)), 5);
        QVERIFY(near(mirrored.pixel(540, 100), Qt::red));
        QVERIFY(near(mirrored.pixel(100, 100), Qt::blue));
        QVERIFY(near(mirrored.pixel(540, 300), Qt::blue));

        // Reshaped to 16:9 as well.
        Settings.FlipHor = false;
        Settings.Geometry = 2;
        window_->ButtonSnapshotClick();
        const QImage wide = readPngWithNetpbm(out.filePath("shot_2.png"));
        QCOMPARE(wide.size(), QSize(640, 360));
        QVERIFY(near(wide.pixel(100, 60), Qt::red));
        QVERIFY(near(wide.pixel(540, 60), Qt::blue));
        QVERIFY(near(wide.pixel(100, 300), Qt::blue));
        Settings.Geometry = 0;
    }

    void fileNoPlayerOpensShowsOneErrorBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("text file") << "notvideo.avi";
        // Reading it would block for good: it is refused before any player opens it.
        QTest::newRow("named pipe") << "pipe.avi";
    }

    void fileNoPlayerOpensShowsOneErrorBox()
    {
        QFETCH(QString, name);
        const bool playingBefore = window_->Playing();
        QStringList boxes;
        QTimer watcher;
        watcher.setInterval(20);
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watcher.start();
        QElapsedTimer clock;
        clock.start();
        openAsCallersDo(dir_.filePath(name));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(300); // a second box would show up by now
        watcher.stop();

        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith("Error "), qPrintable(boxes.first()));
        // "Error " + number + ": " + a sentence.
        QVERIFY2(QRegularExpression("^Error [1-9][0-9]*: \\S.*$").match(boxes.first()).hasMatch(),
                 qPrintable(boxes.first()));
        QVERIFY(window_->windowTitle().endsWith(" :: " + name));
        QVERIFY(!window_->MediaPlayerMode);
        QCOMPARE(window_->DurationSec, 0);
        QCOMPARE(window_->Playing(), playingBefore);
        // The previous file was closed: no picture of it is left over the view.
        QVERIFY(!window_->MediaPlayer1->IsOpen());
        QVERIFY(!picture());
    }

    void failedOpenLeavesNothingOfTheOldFrame()
    {
        // A picture far larger than the view, as at zoom 50 with a 1920x1080 video.
        QImage &oldFrame = window_->ImageEnView1->Bitmap();
        oldFrame = QImage(1920, 1080, QImage::Format_RGB888);
        oldFrame.fill(Qt::red);
        onNextModal([](QWidget *box) { box->close(); });
        openAsCallersDo(notVideo_);
        // Nothing of the old frame is left in the view's picture, which SnapShot would save.
        const QImage &painted = window_->ImageEnView1->Bitmap();
        for (int y = 0; y < painted.height(); y += 9) {
            for (int x = 0; x < painted.width(); x += 9) {
                if (painted.pixelColor(x, y) == QColor(Qt::red))
                    QFAIL(qPrintable(QString("old frame left at (%1, %2)").arg(x).arg(y)));
            }
        }
    }
    void seekStartsPlaybackWhileTheButtonSaysPlay()
    {
        openAsCallersDo(clip_);
        QVERIFY(window_->MediaPlayerMode);
        FallbackPlayer *player = window_->MediaPlayer1;
        window_->ButtonPlayPauseClick(); // paused
        QCOMPARE(window_->ButtonPlayPause->text(), QString("Play"));
        const qint64 rest = restingPosition(*player);
        window_->PositionSec = 0.1f;
        window_->SeekToPosition();
        // It plays on from the new place; the button is left as it was.
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 150 && player->Position() != rest, 3000);
        QCOMPARE(window_->ButtonPlayPause->text(), QString("Play"));
        QVERIFY(!window_->Playing());
    }

    void resizeRecentresThePicture()
    {
        window_->TrackBarZoom->setValue(50);
        QWidget *viewport = window_->ImageEnView1->viewport();
        auto centred = [viewport] {
            return QRect((viewport->width() - 320) / 2, (viewport->height() - 240) / 2, 320, 240);
        };
        QCOMPARE(window_->MediaPlayer1->DisplayRect(), centred());
        const QSize before = viewport->size();
        window_->resize(window_->size() + QSize(200, 100));
        QTRY_COMPARE(viewport->size(), before + QSize(200, 100));
        QCOMPARE(window_->MediaPlayer1->DisplayRect(), centred());
        QCOMPARE(window_->MediaPlayer1->DisplayRect().topLeft(), QPoint((before.width() + 200 - 320) / 2,
                                                                        (before.height() + 100 - 240) / 2));
        window_->TrackBarZoom->setValue(100);
    }

    // A clip under a second that the fallback player cannot open (MPEG-2 in MPEG-TS: it is not
    // loaded in time) while the graph plays it: the graph plays it, and no error box shows.
    void clipTheFallbackCannotOpenPlaysInTheGraph()
    {
        const QString clip = dir_.filePath("short.ts");
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=0.6", "-c:v", "mpeg2video", "-f", "mpegts",
                           clip}));
        QStringList boxes;
        QTimer watcher;
        watcher.setInterval(20);
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watcher.start();
        openAsCallersDo(clip);
        QTest::qWait(300);
        watcher.stop();
        QCOMPARE(boxes, QStringList());
        QVERIFY(!window_->MediaPlayerMode);
        QVERIFY(window_->DShow->GraphCreated());
        QCOMPARE(window_->DurationSec, 1);
        // The picture is the clip's (testsrc's many colours), not the window colour.
        QTRY_VERIFY_WITH_TIMEOUT(window_->ImageEnView1->Bitmap().size() == QSize(320, 240), 3000);
        const QImage shown = window_->ImageEnView1->Bitmap();
        QVERIFY(shown.pixel(10, 10) != shown.pixel(300, 200));
        window_->Stop1Click();
    }
};

QTEST_MAIN(TestFallbackMode)
#include "tst_fallbackmode.moc"
