// Reshaping and flipping of frames, and the running names of automatic snapshots.
#include "TestEnv.h"
#include "settings/Settings.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/SnapshotOutput.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// A picture whose every pixel tells where it came from: red = x, green = y, blue = 7.
QImage coordinatePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    return img;
}

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestFrameTransform : public QObject {
    Q_OBJECT
private slots:
    void reshapedHeight_data();
    void reshapedHeight();
    void applyKeepsWidthAndStretchesHeight();
    void bothFlipsTurnThePicture();
    void framesInProportionAreLeftAlone();
    void automaticNames();
    void automaticWriteClaimsAFreeName();
};

void TestFrameTransform::reshapedHeight_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("geometry");
    QTest::addColumn<int>("geomX");
    QTest::addColumn<int>("geomY");
    QTest::addColumn<int>("height"); // 0: keeps its height

    QTest::newRow("720 as is") << 720 << 0 << 3 << 2 << 0;
    QTest::newRow("720 4:3") << 720 << 1 << 3 << 2 << 540;
    QTest::newRow("720 16:9") << 720 << 2 << 3 << 2 << 405;
    QTest::newRow("720 47:20") << 720 << 3 << 3 << 2 << 306;
    QTest::newRow("720 3:2") << 720 << 4 << 3 << 2 << 480;
    QTest::newRow("1920 4:3") << 1920 << 1 << 3 << 2 << 1440;
    QTest::newRow("1920 16:9") << 1920 << 2 << 3 << 2 << 1080;
    QTest::newRow("1920 47:20") << 1920 << 3 << 3 << 2 << 817;
    QTest::newRow("1920 3:2") << 1920 << 4 << 3 << 2 << 1280;
    QTest::newRow("640 4:3") << 640 << 1 << 3 << 2 << 480;
    QTest::newRow("640 3:2 truncates") << 640 << 4 << 3 << 2 << 426;
    QTest::newRow("X:Y 4:3 equals 4:3") << 720 << 4 << 4 << 3 << 540;
    QTest::newRow("unknown geometry") << 720 << 7 << 3 << 2 << 0;
    QTest::newRow("negative geometry") << 720 << -1 << 3 << 2 << 0;
    QTest::newRow("zero Y term") << 720 << 4 << 3 << 0 << 0;
    QTest::newRow("negative X term") << 720 << 4 << -3 << 2 << 0;
    QTest::newRow("absurd height") << 720 << 4 << 1 << 1000 << 0;
    QTest::newRow("below one row") << 720 << 4 << 1000 << 1 << 0;
}

void TestFrameTransform::reshapedHeight()
{
    QFETCH(int, width);
    QFETCH(int, geometry);
    QFETCH(int, geomX);
    QFETCH(int, geomY);
    QFETCH(int, height);
    QCOMPARE(FrameTransform::ReshapedHeight(width, geometry, geomX, geomY), height);
}

void TestFrameTransform::applyKeepsWidthAndStretchesHeight()
{
    Settings.Geometry = 1;
    Settings.FlipVert = Settings.FlipHor = false;
    const QImage frame = coordinatePicture(720, 576);
    QImage picture;
    FrameTransform::Apply(frame, picture);
    QCOMPARE(picture.size(), QSize(720, 540));
    QCOMPARE(picture.format(), QImage::Format_RGB888);
    // Nearest row: nothing is cropped, the first and last rows survive.
    QCOMPARE(qGreen(picture.pixel(10, 0)), 0);
    QCOMPARE(qGreen(picture.pixel(10, 539)), 575 % 256);
    QCOMPARE(qRed(picture.pixel(719, 100)), 719 % 256);

    // A second frame reuses the buffer and never carries the previous transform.
    const uchar *buffer = picture.constBits();
    FrameTransform::Apply(frame, picture);
    QCOMPARE(picture.constBits(), buffer);
    QCOMPARE(picture.size(), QSize(720, 540));
}

void TestFrameTransform::bothFlipsTurnThePicture()
{
    Settings.Geometry = 0;
    Settings.FlipVert = Settings.FlipHor = true;
    const QImage frame = coordinatePicture(64, 48);
    QImage picture;
    FrameTransform::Apply(frame, picture);
    QCOMPARE(picture.size(), frame.size());
    QCOMPARE(picture, frame.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(180)));

    Settings.FlipHor = false;
    FrameTransform::Apply(frame, picture);
    QCOMPARE(picture, frame.mirrored(false, true));
    Settings.FlipVert = false;
}

void TestFrameTransform::framesInProportionAreLeftAlone()
{
    Settings.FlipVert = Settings.FlipHor = false;
    Settings.Geometry = 1;
    QVERIFY(!FrameTransform::ChangesFrame(QSize(640, 480)));
    Settings.Geometry = 2;
    QVERIFY(!FrameTransform::ChangesFrame(QSize(1920, 1080)));
    QVERIFY(FrameTransform::ChangesFrame(QSize(720, 576)));
    Settings.Geometry = 0;
    Settings.FlipHor = true;
    QVERIFY(FrameTransform::ChangesFrame(QSize(1920, 1080)));
    Settings.FlipHor = false;
}

void TestFrameTransform::automaticNames()
{
    TestEnv env;
    const QString folder = env.path() + "/shots/";
    QVERIFY(QDir().mkpath(folder));
    touch(folder + "snapshot_1.jpg");
    touch(folder + "snapshot_3.jpg");
    QCOMPARE(SnapshotOutput::NextAutomaticName(folder, "snapshot", "jpg"), folder + "snapshot_2.jpg");
    touch(folder + "snapshot_2.jpg");
    QCOMPARE(SnapshotOutput::NextAutomaticName(folder, "snapshot", "jpg"), folder + "snapshot_4.jpg");
    // Numbers run apart for each extension and each base name.
    QCOMPARE(SnapshotOutput::NextAutomaticName(folder, "snapshot", "png"), folder + "snapshot_1.png");
    QCOMPARE(SnapshotOutput::NextAutomaticName(folder, "other", "jpg"), folder + "other_1.jpg");
    // A folder of that name is no file.
    QVERIFY(QDir().mkpath(folder + "frame_1.png"));
    QCOMPARE(SnapshotOutput::NextAutomaticName(folder, "frame", "png"), folder + "frame_1.png");
    // A link that leads nowhere is still a file that must not be overwritten.
    QVERIFY(QFile::link(folder + "missing-target", folder + "link_1.png"));
    QCOMPARE(SnapshotOutput::NextAutomaticName(folder, "link", "png"), folder + "link_2.png");
}

void TestFrameTransform::automaticWriteClaimsAFreeName()
{
    // What holds a name keeps it: a folder, a read-only file, a link that leads nowhere. The
    // picture takes the first number nothing holds, and a batch goes on from the number taken.
    TestEnv env;
    const QString folder = env.path() + "/shots/";
    QVERIFY(QDir().mkpath(folder + "snapshot_1.png"));
    touch(folder + "snapshot_2.png");
    QVERIFY(QFile::setPermissions(folder + "snapshot_2.png", QFile::ReadOwner));
    QVERIFY(QFile::link(folder + "missing-target", folder + "snapshot_3.png"));
    touch(folder + "snapshot_5.png");
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(Qt::red);
    QString error;
    quint64 number = 0;
    QCOMPARE(SnapshotOutput::WriteAutomatic(picture, folder, "snapshot", "png", error, {}, 1, &number),
             folder + "snapshot_4.png");
    QCOMPARE(number, quint64(4));
    QCOMPARE(SnapshotOutput::WriteAutomatic(picture, folder, "snapshot", "png", error, {}, number + 1, &number),
             folder + "snapshot_6.png");
    QCOMPARE(QImage(folder + "snapshot_4.png").pixel(3, 3), qRgb(255, 0, 0));
    QVERIFY(QFileInfo(folder + "snapshot_1.png").isDir());
    QCOMPARE(QFileInfo(folder + "snapshot_2.png").size(), 0);
    QVERIFY(QFileInfo(folder + "snapshot_3.png").isSymLink());
    QVERIFY(!QFile::exists(folder + "missing-target"));
    QCOMPARE(QFileInfo(folder + "snapshot_5.png").size(), 0);
    // No temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 6);

    // A folder that is gone: the error says so and nothing is claimed.
    QCOMPARE(SnapshotOutput::WriteAutomatic(picture, env.path() + "/gone/", "snapshot", "png", error), QString());
    QVERIFY2(error.contains("does not exist"), qPrintable(error));
}

QTEST_MAIN(TestFrameTransform)
#include "tst_frametransform.moc"
