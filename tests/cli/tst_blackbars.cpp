// Black bars: how the picture inside letterbox and pillarbox bars is found once per video and
// cut out of every frame, with tessarine-snap's --crop, and how the area found is scaled to the
// smaller pictures of the same video.
#include "support/SnapRun.h"
#include "support/TestEnv.h"
#include "settings/Settings.h"
#include "snapshot/BlackBars.h"

#include <QDir>
#include <QImage>
#include <QtTest>

// Runs tessarine-snap on fixture clips and compares what it writes with pictures of known size or
// with pixels cut from an uncropped run; one last test calls BlackBars::Area directly, without a
// video. Most tests go through take(), which hands back the single picture written, while the
// refusal test calls snap() itself because it needs the exit status and the messages. init() runs
// before each data row and sets the output folder that both ways write to. The _data functions run
// earlier than init(), so their rows hold only clips and arguments, and the output path is added
// in the test body.
class TestBlackBars : public QObject {
    Q_OBJECT
private slots:
    void init();
    void picturesAreCutToTheArea_data();
    void picturesAreCutToTheArea();
    void theCutIsTheFramesOwnPixels();
    void sheetTilesAreCut();
    void savedSettingCropsToo();
    void badCropsAreRefused_data();
    void badCropsAreRefused();
    void areaScalesToSmallerPictures_data();
    void areaScalesToSmallerPictures();

private:
    QImage take(const QStringList &args);
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

void TestBlackBars::init()
{
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
}

// The one picture a command line writes; a null image when it failed.
QImage TestBlackBars::take(const QStringList &args)
{
    const QString file = out_ + "/shot.png";
    // The same file name serves each call, so a picture left by an earlier call could otherwise
    // pass for this one's result. Images already returned are decoded in memory and outlive the
    // removal.
    QFile::remove(file);
    const SnapRun run = snap(args + QStringList{"-o", file});
    if (run.status != 0)
        qWarning("%s", qPrintable(run.errors));
    return run.status == 0 ? QImage(file) : QImage();
}

void TestBlackBars::picturesAreCutToTheArea_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QSize>("size");
    QTest::newRow("2.39:1 in 1080p") << "letterbox.mp4" << QStringList{"--at", "0.2", "--crop", "auto"} << QSize(1920, 800);
    // Also covers the --crop=value spelling and that the word auto is matched without regard to
    // case.
    QTest::newRow("4:3 in 16:9") << "pillarbox.mp4" << QStringList{"--at", "0.2", "--crop=AUTO"} << QSize(480, 360);
    // Found from the frames after the black minute-like start; the frame taken is in the dark
    // scene, whose top rows are black: it is not cut into.
    QTest::newRow("black start, dark scene") << "darkstart.mp4" << QStringList{"--at", "5.5", "--crop", "auto"}
                                             << QSize(640, 268);
    // A frame that is black throughout shows no edges of its own. It still comes out 640 x 268,
    // because the area belongs to the video and not to the frame taken.
    QTest::newRow("black start, the black itself") << "darkstart.mp4" << QStringList{"--at", "1", "--crop", "auto"}
                                                   << QSize(640, 268);
    QTest::newRow("no bars, untouched") << "clip.mp4" << QStringList{"--at", "0", "--crop", "auto"} << QSize(320, 240);
    QTest::newRow("scene of dark noise, untouched") << "scenes.mp4" << QStringList{"--at", "2", "--crop", "auto"}
                                                    << QSize(320, 240);
    // Cut first, then reshaped: 480 x 360 made 16:9 (the whole frame already is).
    QTest::newRow("before reshaping") << "pillarbox.mp4" << QStringList{"--at", "0.2", "--crop", "auto", "--geometry", "16:9"}
                                      << QSize(480, 270);
    QTest::newRow("given area") << "letterbox.mp4" << QStringList{"--at", "0.2", "--crop", "1000:600:100:200"}
                                << QSize(1000, 600);
    QTest::newRow("with --best") << "letterbox.mp4" << QStringList{"--at", "0.2", "--crop", "auto", "--best", "0.2"}
                                 << QSize(1920, 800);
}

void TestBlackBars::picturesAreCutToTheArea()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, args);
    QFETCH(QSize, size);
    const QImage picture = take(QStringList{fixturePath(clip)} + args);
    // A failed run gives a null image, whose size matches no row, so it fails here after take()
    // has printed the program's errors.
    QCOMPARE(picture.size(), size);
}

void TestBlackBars::theCutIsTheFramesOwnPixels()
{
    const QString clip = fixturePath("letterbox.mp4");
    // QImage comparison also looks at the pixel format, so both sides are brought to RGB888 first;
    // copy() keeps that format.
    const QImage whole = take({clip, "--frame", "5"}).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(whole.size(), QSize(1920, 1080));
    QCOMPARE(take({clip, "--frame", "5", "--crop", "auto"}).convertToFormat(QImage::Format_RGB888),
             whole.copy(0, 140, 1920, 800));
    // Both offsets are odd, so a cut moved to even positions, as subsampled colour planes invite,
    // would show as shifted pixels.
    QCOMPARE(take({clip, "--frame", "5", "--crop", "300:200:17:451"}).convertToFormat(QImage::Format_RGB888),
             whole.copy(17, 451, 300, 200));
}

void TestBlackBars::sheetTilesAreCut()
{
    // Tiles 395 pixels wide: 222 rows for 16:9 frames, 165 for the 2.39:1 picture inside them.
    const QString clip = fixturePath("letterbox.mp4");
    const QImage plain = take({clip, "--sheet", "2x1", "--width", "800"});
    const QImage cut = take({clip, "--sheet", "2x1", "--width", "800", "--crop", "auto"});
    QVERIFY(!plain.isNull() && !cut.isNull());
    // Whatever else adds to a sheet's height is the same in both and cancels out, leaving one row
    // of tiles: 222 - 165 = 57 pixels.
    QCOMPARE(plain.height() - cut.height(), 222 - 165);
}

void TestBlackBars::savedSettingCropsToo()
{
    // Starts from default values, so nothing an earlier test left in the global Settings is saved
    // along with CropBars.
    Settings = TSettings{};
    LoadSettings();
    Settings.CropBars = 1;
    SaveSettings();
    const QString clip = fixturePath("pillarbox.mp4");
    QCOMPARE(take({clip, "--at", "0.2", "--use-settings"}).size(), QSize(480, 360));
    // A given area wins over the saved setting; without --use-settings it is not read.
    QCOMPARE(take({clip, "--at", "0.2", "--use-settings", "--crop", "64:48:0:0"}).size(), QSize(64, 48));
    QCOMPARE(take({clip, "--at", "0.2"}).size(), QSize(640, 360));
}

void TestBlackBars::badCropsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString clip = fixturePath("clip.mp4");
    // Zero sizes, too few or too many numbers, a negative width and non-numbers are refused, and
    // so is a longer word that merely begins with auto.
    for (const char *crop : {"0:10:0:0", "10:0:0:0", "10:10:0", "10:10:0:0:0", "-10:10:0:0", "a:b:c:d", "automatic", ""})
        QTest::newRow(crop) << QStringList{clip, "--at", "1", "--crop", crop} << 2 << "is not auto or W:H:X:Y";
    QTest::newRow("wider than the frame") << QStringList{clip, "--at", "1", "--crop", "321:240:0:0"} << 2
                                          << "reaches outside its 320 x 240 frames";
    // 141 + 100 = 241, one row more than the frame's 240; the width fits, so only the bottom edge
    // can cause the refusal.
    QTest::newRow("past the bottom") << QStringList{clip, "--at", "1", "--crop", "100:100:0:141"} << 2
                                     << "reaches outside";
}

void TestBlackBars::badCropsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    const SnapRun run = snap(args + QStringList{"--folder", out_});
    QCOMPARE(run.status, status);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // A refused crop must leave no picture behind, not even an uncropped one.
    QCOMPARE(QDir(out_).entryList(QDir::Files), QStringList());
}

void TestBlackBars::areaScalesToSmallerPictures_data()
{
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");
    const QRect letterbox(0, 140, 1920, 800);
    QTest::newRow("same size") << letterbox << QSize(1920, 1080) << QSize(1920, 1080) << letterbox;
    // The scale is 1/12: the top edge 140 becomes 11.67 and the bottom edge 940 becomes 78.33,
    // giving rows 12 up to 78, which is 66. Scaling the height by itself would give 66.67 and,
    // rounded, a row too many.
    QTest::newRow("a 160 wide preview") << letterbox << QSize(1920, 1080) << QSize(160, 90) << QRect(0, 12, 160, 66);
    // An area covering the whole frame gives the same null rectangle as nothing found, not the
    // full 160 x 90.
    QTest::newRow("no bars") << QRect(0, 0, 640, 360) << QSize(640, 360) << QSize(160, 90) << QRect();
    QTest::newRow("nothing found") << QRect() << QSize(640, 360) << QSize(640, 360) << QRect();
}

void TestBlackBars::areaScalesToSmallerPictures()
{
    QFETCH(QRect, picture);
    QFETCH(QSize, frame);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    QCOMPARE((BlackBars::Area{picture, frame}.in(size)), expected);
}

QTEST_GUILESS_MAIN(TestBlackBars)
#include "tst_blackbars.moc"
