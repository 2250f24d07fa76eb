// The fallback player on Qt Multimedia, driven with small clips made by the ffmpeg command line.
#include "support/TestEnv.h"
#include "platform/video/fallback/FallbackErrors.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/files/FileNames.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtTest>

#include "FallbackTestClip.h"
#include "TestFiles.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether this process holds the file open (the player must let go of it on Close).
bool processHoldsFile(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

QVideoWidget *visiblePicture(const QWidget &display)
{
    for (QVideoWidget *picture : display.findChildren<QVideoWidget *>()) {
        if (picture->isVisible())
            return picture;
    }
    return nullptr;
}

bool near(QRgb pixel, QColor expected)
{
    const int tolerance = 40; // MPEG-4 at high quality; a swapped channel or a flip is far off
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

} // namespace

class TestFallbackPlayer : public QObject {
    Q_OBJECT
    TestEnv env_;
    QTemporaryDir dir_;
    QString clip_;      // a copy of the fallback clip, with sound, linked under the name below
    QString turned_;    // the same picture stored a quarter turn clockwise, flagged to be turned back
    QString notVideo_;  // a text file named .avi
    QString soundOnly_; // plays, but has no picture
    QString pipe_;      // a named pipe called .avi: opening it for reading blocks
    QByteArray latin1Name_; // the clip under a name that is not UTF-8

    // The open must end within its own timeout plus slack, success or not.
    static constexpr int kOpenLimitMs = 8000;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        clip_ = dir_.filePath("short.avi");
        QVERIFY(QFile::copy(fixturePath("fallback.avi"), clip_));
        notVideo_ = dir_.filePath("notvideo.avi");
        soundOnly_ = fixturePath("fallback-sound.wav");
        turned_ = fixturePath("fallback-turned.mp4");
        pipe_ = dir_.filePath("pipe.avi");
        QVERIFY(mkfifo(QFile::encodeName(pipe_).constData(), 0600) == 0);
        latin1Name_ = QFile::encodeName(dir_.path()) + "/caf\xE9.avi";
        QVERIFY(::link(QFile::encodeName(clip_).constData(), latin1Name_.constData()) == 0);
        QFile text(notVideo_);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is a text file, not a video.\n");
        text.close();
        // Qt Multimedia starts its backend (GStreamer scans its plugins into a fresh registry under
        // the test's home) with the first player; keep that one-time cost out of the timed opens.
        delete new QMediaPlayer;
        if (QMediaDevices::audioOutputs().isEmpty())
            qInfo("No audio device: the player runs without sound output.");
    }

    void cleanupTestCase()
    {
        ::unlink(latin1Name_.constData()); // Qt's own removal cannot name it
    }

    void opensShortClipAndPlacesPicture()
    {
        QWidget display;
        display.resize(1022, 404);
        display.show();
        FallbackPlayer player;
        player.SetDisplay(&display);
        player.SetFileName(clip_);
        QCOMPARE(player.FileName(), clip_);

        QElapsedTimer timer;
        timer.start();
        QVERIFY2(player.Open(), qPrintable(player.ErrorMessage()));
        QVERIFY(timer.elapsed() < kOpenLimitMs);
        QVERIFY(player.IsOpen());
        QCOMPARE(player.Error(), 0);
        QVERIFY(std::abs(player.TrackLength() - 600) <= 50);
        QCOMPARE(player.DisplayRect(), QRect(0, 0, 640, 480));
        // Opened, it shows the first frame before it plays.
        QCOMPARE(player.CurrentFrame().size(), QSize(640, 480));
        QCOMPARE(player.Position(), 0);

        // The picture is a child of the display, at the rectangle set, cut off at the display's
        // bottom edge: the 404 top rows of the first frame at their own size.
        const QList<QVideoWidget *> pictures = display.findChildren<QVideoWidget *>();
        QCOMPARE(pictures.size(), 1);
        QVideoWidget *picture = pictures.first();
        QVERIFY(picture->isVisible());
        QCOMPARE(picture->geometry(), QRect(0, 0, 640, 404));
        QImage part = picture->videoSink()->videoFrame().toImage();
        QCOMPARE(part.size(), QSize(640, 404));
        QVERIFY(near(part.pixel(100, 100), Qt::red));
        QVERIFY(near(part.pixel(60, 380), Qt::white)); // frame 0's square, unscaled
        QVERIFY(near(part.pixel(100, 380), Qt::blue));
        player.SetDisplayRect(QRect(351, 82, 320, 240));
        QCOMPARE(player.DisplayRect(), QRect(351, 82, 320, 240));
        QCOMPARE(picture->geometry(), QRect(351, 82, 320, 240));

        // Larger than the display, the picture keeps to the display and shows the part of the
        // frame that falls inside it.
        player.SetDisplayRect(QRect(0, 0, 1280, 960)); // 200 %
        QCOMPARE(player.DisplayRect(), QRect(0, 0, 1280, 960));
        QCOMPARE(picture->geometry(), QRect(0, 0, 1022, 404));
        part = picture->videoSink()->videoFrame().toImage();
        QCOMPARE(part.size(), QSize(1022, 404));
        QVERIFY(near(part.pixel(600, 100), Qt::red)); // frame pixel (300, 50)
        QVERIFY(near(part.pixel(680, 100), Qt::blue)); // frame pixel (340, 50)
        // 10000 %: a surface that size would not fit in memory or in an X11 window.
        player.SetDisplayRect(QRect(0, 0, 64000, 48000));
        QCOMPARE(picture->geometry(), QRect(0, 0, 1022, 404));
        part = picture->videoSink()->videoFrame().toImage();
        QVERIFY(near(part.pixel(1000, 390), Qt::red)); // frame pixel (10, 3)
        // A negative size (a negative zoom) shows nothing.
        player.SetDisplayRect(QRect(671, 322, -320, -240));
        QVERIFY(!picture->isVisible());
        player.SetDisplayRect(QRect(351, 82, 320, 240));
        QVERIFY(picture->isVisible());
        QCOMPARE(picture->geometry(), QRect(351, 82, 320, 240));

        QVERIFY(processHoldsFile(clip_));
        player.Close();
        QVERIFY(!player.IsOpen());
        QCOMPARE(player.TrackLength(), 0);
        QVERIFY(player.CurrentFrame().isNull());
        QVERIFY(!visiblePicture(display));
        QVERIFY(!processHoldsFile(clip_));
        player.Close(); // nothing open: harmless

        // A second open of the same player starts afresh, at the native size again.
        QVERIFY(player.Open());
        QCOMPARE(player.DisplayRect(), QRect(0, 0, 640, 480));
        QVERIFY(visiblePicture(display));
        QCOMPARE(visiblePicture(display)->geometry(), QRect(0, 0, 640, 404));
    }

    void playPauseStopAndPosition()
    {
        FallbackPlayer player; // no display: the player still runs and keeps its frames
        player.SetFileName(clip_);
        QVERIFY(player.Open());
        QCOMPARE(player.Position(), 0);

        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 0, 3000);
        player.Pause();
        const qint64 paused = restingPosition(player);
        QVERIFY(paused > 0);
        QVERIFY(paused < player.TrackLength() - 100); // it did not just run to the end
        QTest::qWait(200);
        QCOMPARE(player.Position(), paused);

        player.SetPosition(300);
        QTRY_VERIFY(std::abs(player.Position() - 300) <= 40);
        player.SetPosition(-100); // clamped to the start
        QTRY_COMPARE(player.Position(), 0);
        player.SetPosition(100000); // clamped to the end, not past it
        QTRY_VERIFY(player.Position() <= player.TrackLength());

        // Stop keeps the position, and Play goes on from there.
        player.SetPosition(200);
        QTRY_VERIFY(std::abs(player.Position() - 200) <= 40);
        player.Play();
        QTRY_VERIFY(player.Position() > 200);
        player.Stop();
        const qint64 stopped = restingPosition(player);
        QVERIFY(stopped > 200);
        QVERIFY(stopped < player.TrackLength() - 40);
        player.Play();
        QTRY_VERIFY(player.Position() > stopped);
        // At the end of the file it simply stops there.
        const qint64 end = restingPosition(player);
        QVERIFY(end >= player.TrackLength() - 80);
        // Pause and Stop after the end leave it there.
        player.Pause();
        player.Stop();
        QCOMPARE(restingPosition(player), end);
    }

    void currentFrameIsThePictureShown()
    {
        QWidget display;
        display.resize(800, 600);
        display.show();
        FallbackPlayer player;
        player.SetDisplay(&display);
        player.SetFileName(clip_);
        QVERIFY(player.Open());

        const QImage first = player.CurrentFrame();
        QCOMPARE(first.format(), QImage::Format_RGB888);
        QCOMPARE(first.size(), QSize(640, 480));
        QCOMPARE(fallbackClipFrame(first), 0);
        // Right way up, not mirrored, channels in order.
        QVERIFY(near(first.pixel(100, 100), Qt::red));
        QVERIFY(near(first.pixel(500, 100), Qt::blue));
        QVERIFY(near(first.pixel(100, 300), Qt::blue));
        QVERIFY(near(first.pixel(500, 300), Qt::blue));

        // Moved while paused: the frame at the new position.
        player.SetPosition(400);
        QTRY_COMPARE(fallbackClipFrame(player.CurrentFrame()), 10);

        // Played a little and paused: the frame where it rests.
        player.SetPosition(0);
        QTRY_COMPARE(fallbackClipFrame(player.CurrentFrame()), 0);
        player.Play();
        QTRY_VERIFY(player.Position() >= 160);
        player.Pause();
        const qint64 paused = restingPosition(player);
        QVERIFY(paused >= 160);
        const int shown = fallbackClipFrame(player.CurrentFrame());
        QVERIFY2(std::abs(shown - int(paused / 40)) <= 1,
                 qPrintable(QString("frame %1 shown at %2 ms").arg(shown).arg(paused)));
    }

    void turnedClipKeepsItsShownShape()
    {
        // Stored 480x640 and flagged to be turned back: shown, and taken, upright at 640x480.
        QWidget display;
        display.resize(800, 600);
        display.show();
        FallbackPlayer player;
        player.SetDisplay(&display);
        player.SetFileName(turned_);
        QVERIFY2(player.Open(), qPrintable(player.ErrorMessage()));
        QCOMPARE(player.DisplayRect(), QRect(0, 0, 640, 480));
        QVERIFY(visiblePicture(display));
        QCOMPARE(visiblePicture(display)->geometry(), QRect(0, 0, 640, 480));
        const QImage first = player.CurrentFrame();
        QCOMPARE(first.size(), QSize(640, 480));
        QCOMPARE(fallbackClipFrame(first), 0);
        QVERIFY(near(first.pixel(100, 100), Qt::red));
        QVERIFY(near(first.pixel(500, 100), Qt::blue));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::newRow("text file named .avi") << notVideo_ << 0;
        QTest::newRow("sound without picture") << soundOnly_ << int(FallbackError::NoVideo);
        QTest::newRow("missing file") << dir_.filePath("missing.avi") << int(FallbackError::FileNotFound);
        QTest::newRow("folder") << dir_.path() << int(FallbackError::NotAFile);
        QTest::newRow("named pipe with no writer") << pipe_ << int(FallbackError::NotAFile);
        QTest::newRow("no name") << QString() << int(FallbackError::NoFileName);
        // The player takes URLs, which cannot carry the name's bytes: it says so.
        QTest::newRow("name that is not UTF-8") << DecodeFileName(latin1Name_) << int(FallbackError::NameNotUtf8);
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        QWidget display;
        display.resize(400, 300);
        FallbackPlayer player;
        player.SetDisplay(&display);

        // A good file first: a failed open must leave nothing of it behind.
        player.SetFileName(clip_);
        QVERIFY(player.Open());

        player.SetFileName(path);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!player.Open());
        QVERIFY(timer.elapsed() < kOpenLimitMs);
        QVERIFY(!player.IsOpen());
        if (code != 0)
            QVERIFY2(player.Error() == code, qPrintable(QStringLiteral("error %1: %2").arg(player.Error()).arg(player.ErrorMessage())));
        else
            QVERIFY(player.Error() != 0);
        const QString message = player.ErrorMessage();
        QVERIFY(!message.isEmpty());
        QVERIFY2(message.endsWith('.'), qPrintable(message));
        QCOMPARE(player.TrackLength(), 0);
        QCOMPARE(player.DisplayRect().size(), QSize(0, 0));
        QVERIFY(player.CurrentFrame().isNull());
        QVERIFY(!visiblePicture(display));
        QVERIFY(!processHoldsFile(clip_));

        // Calls on a player that failed to open do nothing and do not crash.
        player.Play();
        player.Pause();
        player.Stop();
        player.SetPosition(100);
        QCOMPARE(player.Position(), 0);
        player.Close();
    }
};

QTEST_MAIN(TestFallbackPlayer)
#include "tst_fallbackplayer.moc"
