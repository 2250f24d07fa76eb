// The fallback player on Qt Multimedia, driven with small clips made by the ffmpeg command line.
#include "support/TestEnv.h"
#include "platform/video/FallbackErrors.h"
#include "platform/video/FallbackPlayer.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QVideoWidget>
#include <QtTest>

namespace {

bool runFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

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
    QString clip_;      // 640x480, 0.6 s, with sound: blue, the top-left quarter red
    QString notVideo_;  // a text file named .avi
    QString soundOnly_; // plays, but has no picture

    // The open must end within its own timeout plus slack, success or not.
    static constexpr int kOpenLimitMs = 8000;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        clip_ = dir_.filePath("short.avi");
        notVideo_ = dir_.filePath("notvideo.avi");
        soundOnly_ = dir_.filePath("sound.wav");
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i",
                           "color=c=blue:s=640x480:r=25:d=0.6,drawbox=x=0:y=0:w=320:h=240:color=red:t=fill", "-f",
                           "lavfi", "-i", "sine=f=440:d=0.6", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le",
                           "-shortest", clip_}));
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=0.6", soundOnly_}));
        QFile text(notVideo_);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is a text file, not a video.\n");
        text.close();
        if (QMediaDevices::audioOutputs().isEmpty())
            qInfo("No audio device: the player runs without sound output.");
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

        // The picture is a child of the display, at the rectangle set.
        const QList<QVideoWidget *> pictures = display.findChildren<QVideoWidget *>();
        QCOMPARE(pictures.size(), 1);
        QVideoWidget *picture = pictures.first();
        QVERIFY(picture->isVisible());
        QCOMPARE(picture->geometry(), QRect(0, 0, 640, 480));
        player.SetDisplayRect(QRect(351, 82, 320, 240));
        QCOMPARE(player.DisplayRect(), QRect(351, 82, 320, 240));
        QCOMPARE(picture->geometry(), QRect(351, 82, 320, 240));

        QVERIFY(processHoldsFile(clip_));
        player.Close();
        QVERIFY(!player.IsOpen());
        QCOMPARE(player.TrackLength(), 0);
        QVERIFY(player.CurrentFrame().isNull());
        QTRY_VERIFY(display.findChildren<QVideoWidget *>().isEmpty() || !picture->isVisible());
        QVERIFY(!processHoldsFile(clip_));
        player.Close(); // nothing open: harmless

        // A second open of the same player starts afresh, at the native size again.
        QVERIFY(player.Open());
        QCOMPARE(player.DisplayRect(), QRect(0, 0, 640, 480));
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
        QTest::qWait(100); // let the pause settle before reading where it stopped
        const qint64 paused = player.Position();
        QTest::qWait(300);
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
        QTest::qWait(100);
        const qint64 stopped = player.Position();
        QVERIFY(stopped > 200);
        QTest::qWait(300);
        QCOMPARE(player.Position(), stopped);
        player.Play();
        // At the end of the file it simply stops.
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= player.TrackLength() - 80, 3000);
        player.Stop(); // after the end: harmless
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
        player.Play();
        QTest::qWait(200);
        player.Pause();
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT(!(frame = player.CurrentFrame()).isNull(), 3000);
        QCOMPARE(frame.format(), QImage::Format_RGB888);
        QCOMPARE(frame.size(), QSize(640, 480));
        // Right way up, not mirrored, channels in order.
        QVERIFY(near(frame.pixel(100, 100), Qt::red));
        QVERIFY(near(frame.pixel(500, 100), Qt::blue));
        QVERIFY(near(frame.pixel(100, 400), Qt::blue));
        QVERIFY(near(frame.pixel(500, 400), Qt::blue));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::newRow("text file named .avi") << notVideo_ << 0;
        QTest::newRow("sound without picture") << soundOnly_ << int(FallbackError::NoVideo);
        QTest::newRow("missing file") << dir_.filePath("missing.avi") << int(FallbackError::FileNotFound);
        QTest::newRow("folder") << dir_.path() << int(FallbackError::FileNotFound);
        QTest::newRow("no name") << QString() << int(FallbackError::NoFileName);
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
            QCOMPARE(player.Error(), code);
        else
            QVERIFY(player.Error() != 0);
        const QString message = player.ErrorMessage();
        QVERIFY(!message.isEmpty());
        QVERIFY2(message.endsWith('.'), qPrintable(message));
        QCOMPARE(player.TrackLength(), 0);
        QCOMPARE(player.DisplayRect().size(), QSize(0, 0));
        QVERIFY(player.CurrentFrame().isNull());
        QTRY_VERIFY(display.findChildren<QVideoWidget *>().isEmpty());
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
