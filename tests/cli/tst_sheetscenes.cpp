// tessarine-snap's contact sheets, scene frames and best frames: which frames they take, how a
// sheet is laid out and labelled, and how they refuse bad requests. Driven through RunSnap on the fixture clips,
// whose frames carry their own index.
#include "support/FrameIndex.h"
#include "support/SnapRun.h"
#include "support/TestEnv.h"
#include "cli/ContactSheet.h"
#include "cli/SceneFrames.h"
#include "cli/SheetHeader.h"
#include "cli/SnapCommand.h"

#include <QBuffer>
#include <QFileInfo>
#include <QProcess>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Start of frame n of vfr.mkv, in ms.
int vfrStart(int n)
{
    // The divisions are integer ones: every second frame starts 20 ms later than an even pace and
    // every tenth another 100 ms. Frame 9 starts at 360 + 80 + 0 = 440 and frame 10 at 400 + 100 +
    // 100 = 600.
    return 40 * n + 20 * (n / 2) + 100 * (n / 10);
}

// The frame of a clip showing at ms.
int frameAt(const QString &clip, double ms)
{
    // Walks on while the next frame has already started, and stops at 59, the last frame. At 290
    // ms frame 5 (240 ms) has started and frame 6 (300 ms) has not, so the answer is 5.
    if (clip == "vfr.mkv") {
        int n = 0;
        while (n + 1 < 60 && vfrStart(n + 1) <= ms)
            ++n;
        return n;
    }
    // The other clips used here hold each frame for 40 ms. Nothing is clamped, so ms has to lie
    // before the end of the clip.
    return int(std::floor(ms / 40.0));
}

// The lowest and highest frame a request may give.
using Range = QPair<int, int>;

// The places of the tiles: the boxes of picture on the dark ground, row by row, found in the
// picture itself.
QList<QRect> tilesOf(const QImage &sheet)
{
    // One plain RGB format makes pixel() values comparable with ==. The ground colour is read from
    // the top left corner, so a sheet needs a margin there: a tile in that corner would have its
    // own first pixel taken for ground.
    const QImage image = sheet.convertToFormat(QImage::Format_RGB888);
    const QRgb ground = image.pixel(0, 0);
    auto isGround = [&](int x, int y) { return image.pixel(x, y) == ground; };
    QList<QRect> tiles;
    // Marks the pixels that belong to boxes already found, one byte each. A new QImage holds
    // undefined data, so the fill must come before the scan reads it.
    QImage seen(image.size(), QImage::Format_Grayscale8);
    seen.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // pixel() gives a grey value as an opaque colour, so an unmarked pixel compares equal
            // to qRgb(0, 0, 0) and not to plain 0.
            if (isGround(x, y) || seen.pixel(x, y) != qRgb(0, 0, 0))
                continue;
            // A tile's top left corner: run right and down along its edges.
            int right = x;
            // Only the top row and, below, the left column are followed. A pixel of exactly the
            // ground colour on either edge would end the box too early, while such pixels further
            // inside do no harm.
            while (right + 1 < image.width() && !isGround(right + 1, y))
                ++right;
            int bottom = y;
            while (bottom + 1 < image.height() && !isGround(x, bottom + 1))
                ++bottom;
            const QRect box(QPoint(x, y), QPoint(right, bottom));
            // Smaller shapes are parts of the captions. This also sets a lower limit for tests
            // that use this function: tiles below 40 x 30 would not be found at all.
            if (box.width() < 40 || box.height() < 30) {
                seen.setPixel(x, y, 255); // a stroke of a digit
                continue;
            }
            // The whole box is marked, ground-coloured pixels included, so that no later row of
            // the same tile starts a second box.
            for (int yy = box.top(); yy <= box.bottom(); ++yy)
                std::memset(seen.scanLine(yy) + box.left(), 255, size_t(box.width()));
            // The scan goes down the rows and left to right in each, so tiles that share a top
            // edge are appended in reading order. The comparisons with the expected frames rely on
            // that.
            tiles << box;
        }
    }
    return tiles;
}

} // namespace

class TestSheetScenes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sheetTakesFramesSpreadEvenly_data();
    void sheetTakesFramesSpreadEvenly();
    void sheetTimesAreReadableOnAnyPicture();
    void changeScore_data();
    void changeScore();
    void scenesGiveTheFirstFrameOfEachShot_data();
    void scenesGiveTheFirstFrameOfEachShot();
    void errorsWriteNothing_data();
    void errorsWriteNothing();
    void sheetsAndScenesOfTwoVideosWithJson();
    void bestFrameSkipsBlackBlurAndFades_data();
    void bestFrameSkipsBlackBlurAndFades();
    void bestSheetTilesShowPictures();
    void headerFacts_data();
    void headerFacts();
    void realSheetHasItsHeader();

private:
    // Owns the folder tree of the running row; out_ lies inside it, so both are replaced together
    // in init().
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

void TestSheetScenes::init()
{
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
    // Relative paths and default destinations resolve to out_ from here on, so a picture written
    // without any folder option is still seen by the checks that list it.
    QDir::setCurrent(out_);
}

void TestSheetScenes::sheetTakesFramesSpreadEvenly_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("width");      // of the sheet
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("frames"); // in reading order
    QTest::addColumn<bool>("flipped");   // the tiles are upside down

    // The middles of equal parts of the video (or of --from/--to).
    auto spread = [](const QString &clip, double fromMs, double toMs, int count) {
        QList<int> frames;
        // Part i has its middle at (2i + 1) / (2 x count) of the range; 2.0 keeps the division in
        // floating point. For 12 tiles over 8000 ms the first middles are 333.3 and 1000 ms, which
        // are frames 8 and 25.
        for (int i = 0; i < count; ++i)
            frames << frameAt(clip, fromMs + (toMs - fromMs) * (2 * i + 1) / (2.0 * count));
        return frames;
    };
    QTest::newRow("4x3 of an mp4, 800 wide") << "clip.mp4" << QStringList{"--sheet", "4x3", "--width", "800"} << 800 << 4
                                             << spread("clip.mp4", 0, 8000, 12) << false;
    // No --width here, so this row pins the default of 1920 pixels.
    QTest::newRow("default width") << "clip.avi" << QStringList{"--sheet", "2x2"} << 1920 << 2
                                   << spread("clip.avi", 0, 8000, 4) << false;
    // Written out by hand as a check that does not lean on spread(): the middles are 2250, 2750,
    // 3250 and 3750 ms, and divided by 40 and cut they give 56, 68, 81 and 93.
    QTest::newRow("--from and --to") << "clip.mp4" << QStringList{"--sheet", "2x2", "--from", "2", "--to", "4", "--width", "640"}
                                     << 640 << 2 << QList<int>{56, 68, 81, 93} << false;
    // 3480 ms is the start of frame 59, 3440 ms, plus 40 ms for that frame. An even frame rate
    // would pick other frames than the ones showing at these middles.
    QTest::newRow("variable frame rate") << "vfr.mkv" << QStringList{"--sheet", "3x2", "--width", "960"} << 960 << 3
                                         << spread("vfr.mkv", 0, 3480, 6) << false;
    // The common checks do the work: the tiles must be 4:3 and their indexes readable without
    // turning them first.
    QTest::newRow("stored turned, shown upright") << "rotated.mp4" << QStringList{"--sheet", "3x1", "--width", "900"} << 900
                                                  << 3 << spread("rotated.mp4", 0, 8000, 3) << false;
    QTest::newRow("tiles flipped like snapshots") << "clip.mp4" << QStringList{"--sheet", "2x1", "--width", "640", "--flip-vertical"}
                                                  << 640 << 2 << spread("clip.mp4", 0, 8000, 2) << true;
    // 15 frames for 16 tiles: every frame once, the last row short.
    QList<int> all;
    for (int i = 0; i < 15; ++i)
        all << i;
    QTest::newRow("fewer frames than tiles") << "short.avi" << QStringList{"--sheet", "4x4", "--width", "1000"} << 1000 << 4
                                             << all << false;
}

void TestSheetScenes::sheetTakesFramesSpreadEvenly()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, args);
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(QList<int>, frames);
    QFETCH(bool, flipped);

    // The row's arguments come last, after the video and the output file, so each row lists only
    // what differs.
    const SnapRun run = snap(QStringList{fixturePath(clip), "-o", out_ + "/sheet.png"} + args);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, QStringList{out_ + "/sheet.png"});
    const QImage sheet(out_ + "/sheet.png");
    QCOMPARE(sheet.width(), width);

    const QList<QRect> tiles = tilesOf(sheet);
    QList<int> read;
    for (const QRect &tile : tiles) {
        const QImage picture = sheet.copy(tile);
        // A flipped tile is turned back first, because the index can only be read upright.
        read << readFrameIndex(flipped ? picture.mirrored(false, true) : picture);
    }
    // Covers number, choice and order of the tiles at once. It also guards tiles[0] below: every
    // row expects some frames, and a mismatch leaves the function here.
    QCOMPARE(read, frames);
    // In rows of the columns asked for, all of one size and of the frames' shape (4:3).
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        QCOMPARE(tiles[i].size(), tiles[0].size());
        // True for exactly the first `columns` tiles, so a first row that is too short or too long
        // fails. With 15 frames in 4 columns, tiles 0 to 3 share the top and the others must not.
        QCOMPARE(tiles[i].top() == tiles[0].top(), i < columns);
    }
    // Compares width / height with 4 / 3 without dividing. The 4 allows for rounding: a height one
    // pixel off changes the difference by 4.
    QVERIFY2(std::abs(tiles[0].width() * 3 - tiles[0].height() * 4) <= 4,
             qPrintable(QStringLiteral("%1 x %2").arg(tiles[0].width()).arg(tiles[0].height())));
    // The tiles must fill more than nine tenths of the sheet. At 800 pixels and 4 columns they
    // have to cover more than 720, so each is at least 181 wide.
    QVERIFY(tiles[0].width() * columns > width * 9 / 10);
}

void TestSheetScenes::sheetTimesAreReadableOnAnyPicture()
{
    // Shots from dark noise to colour bars: every time is drawn in light on dark under its tile,
    // and the times differ where the frames do.
    const SnapRun run = snap({fixturePath("scenes.mp4"), "--sheet", "4x2", "--width", "1200", "-o", out_ + "/sheet.png"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QImage sheet = QImage(out_ + "/sheet.png").convertToFormat(QImage::Format_RGB888);
    const QList<QRect> tiles = tilesOf(sheet);
    // Fails early if a tile is missed or a caption is taken for one, since the strips below are
    // measured from the tiles.
    QCOMPARE(tiles.size(), 8);
    QSet<QByteArray> captions;
    for (const QRect &tile : tiles) {
        // The strip under the tile, down to the next row of tiles.
        int bottom = sheet.height() - 1;
        // Finds the nearest row of tiles further down; tiles of the same row do not qualify. For
        // the last row nothing does, and the strip runs to the bottom of the sheet.
        for (const QRect &other : tiles)
            if (other.top() > tile.bottom())
                bottom = std::min(bottom, other.top() - 1);
        const QRect strip(QPoint(tile.left(), tile.bottom() + 1), QPoint(tile.right(), bottom));
        int light = 0, dark = 0;
        QByteArray pixels;
        // Sorts each pixel into light, dark or neither, and keeps a one-bit version of the strip
        // for comparing captions. Cutting at 128 leaves the shape of the digits and drops small
        // differences of shade.
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            for (int x = strip.left(); x <= strip.right(); ++x) {
                const int level = qGray(sheet.pixel(x, y));
                light += level >= 200 ? 1 : 0;
                dark += level <= 60 ? 1 : 0;
                pixels += char(level >= 128);
            }
        }
        const int area = strip.width() * strip.height();
        // More than a fiftieth of the strip must be light, so something is drawn, and less than
        // half, so the ground stays dark. For a strip of 8400 pixels that means 169 to 4199.
        QVERIFY2(light > area / 50 && light < area / 2, qPrintable(QString::number(light)));
        QCOMPARE(light + dark, area); // nothing in between: no picture shows through
        captions.insert(pixels);
    }
    // A set keeps equal captions once, so eight entries mean that no two tiles show the same time.
    QCOMPARE(captions.size(), 8);
}

void TestSheetScenes::changeScore_data()
{
    // Pictures as the graph reduces frames: Y, Cb, Cr planes of 8 (or width) x 4 stacked.
    auto picture = [](int y, int c, int width = 8) {
        QImage image(width, 12, QImage::Format_Grayscale8);
        // Rows 0 to 3 carry brightness and rows 4 to 11 both colour planes. Rows are filled one by
        // one through scanLine() because QImage pads them to four bytes: 37 samples take up 40.
        for (int row = 0; row < 12; ++row)
            std::memset(image.scanLine(row), row < 4 ? y : c, size_t(width));
        return image;
    };
    QTest::addColumn<QList<QImage>>("frames");
    QTest::addColumn<QList<double>>("scores");
    // The first score is 0 in every row of this table, as the first picture has none before it to
    // differ from.
    QTest::newRow("still") << QList<QImage>{picture(50, 128), picture(50, 128)} << QList<double>{0, 0};
    // A change of 100 levels in brightness alone weighs 4 of 6: 0.667.
    QTest::newRow("cut in brightness") << QList<QImage>{picture(50, 128), picture(150, 128)} << QList<double>{0, 4.0 / 6};
    // Both colour planes move by 60 levels and weigh 1 of 6 each, so the score is 0.6 x 2 / 6 =
    // 0.2.
    QTest::newRow("cut in colour") << QList<QImage>{picture(50, 128), picture(50, 188)} << QList<double>{0, 0.6 * 2 / 6};
    // Rows long enough to be compared sixteen samples at a time, with a remainder; differences
    // of either sign: (4 x 100 + 2 x 60) / 6 / 100.
    QTest::newRow("37 columns, darker and more colourful") << QList<QImage>{picture(150, 128, 37), picture(50, 188, 37)}
                                                           << QList<double>{0, 5.2 / 6};
    // 219 levels of brightness would come to 2.19 x 4 / 6 = 1.46, above the top of the scale.
    QTest::newRow("black to white is capped at 1") << QList<QImage>{picture(16, 128), picture(235, 128)}
                                                   << QList<double>{0, 1};
    // Brightness rising 30 levels a frame: the first change stands out, the steady rest does not.
    QTest::newRow("steady change") << QList<QImage>{picture(20, 128), picture(50, 128), picture(80, 128), picture(110, 128)}
                                   << QList<double>{0, 0.2, 0, 0};
    // Pictures of different sizes have no matching samples, so the change counts as a complete one
    // even though the content is the same.
    QTest::newRow("another size") << QList<QImage>{picture(50, 128), QImage(picture(50, 128)).scaled(4, 6)}
                                  << QList<double>{0, 1};
}

void TestSheetScenes::changeScore()
{
    QFETCH(QList<QImage>, frames);
    QFETCH(QList<double>, scores);
    // One scorer for the whole row: it carries what it saw from call to call, so the pictures must
    // go in order and every row needs a scorer of its own.
    SceneFrames::ChangeScore score;
    for (qsizetype i = 0; i < frames.size(); ++i)
        QVERIFY2(std::abs(score.next(frames[i]) - scores[i]) < 1e-9, qPrintable(QString::number(i)));
}

void TestSheetScenes::scenesGiveTheFirstFrameOfEachShot_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("frames");
    // scenes.mp4 cuts at frames 20, 45 and 70; the cut at 45 (colour bars to dark noise) is
    // the weakest.
    QTest::newRow("default threshold") << "scenes.mp4" << QStringList{"--scenes"} << QList<int>{0, 20, 45, 70};
    // Drops the cut at frame 45 and keeps the other two, so the given threshold is really applied
    // and not the default.
    QTest::newRow("high threshold") << "scenes.mp4" << QStringList{"--scenes", "0.5"} << QList<int>{0, 20, 70};
    QTest::newRow("threshold after =") << "scenes.mp4" << QStringList{"--scenes=.5"} << QList<int>{0, 20, 70};
    // The range runs from frame 25 to frame 62. Its first frame is taken although no cut lies
    // there, the cut at 45 (1.8 s) is inside, and those at 20 and 70 are outside.
    QTest::newRow("--from and --to") << "scenes.mp4" << QStringList{"--scenes", "--from", "1", "--to", "2.5"}
                                     << QList<int>{25, 45};
    // 2.8 s is the start of frame 70, so --to includes the frame showing at that moment. Here
    // --scenes also stands last, with no value after it.
    QTest::newRow("--to on a cut's first frame") << "scenes.mp4" << QStringList{"--to", "2.8", "--scenes"}
                                                 << QList<int>{0, 20, 45, 70};
    QTest::newRow("one shot") << "clip.mp4" << QStringList{"--scenes"} << QList<int>{0};
}

void TestSheetScenes::scenesGiveTheFirstFrameOfEachShot()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, frames);
    const SnapRun run = snap(QStringList{fixturePath(clip), "--folder", out_} + args);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QList<int> read;
    for (const QString &file : run.written)
        read << readFrameIndex(QImage(file));
    // Compared in the order printed, so the shots must also be reported in time order.
    QCOMPARE(read, frames);
    // A picture written but not printed would show up here as one file too many.
    QCOMPARE(QDir(out_).entryList(QDir::Files).size(), frames.size());
}

void TestSheetScenes::errorsWriteNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString clip = fixturePath("clip.mp4");
    for (const char *grid : {"0x3", "4x", "4", "101x1", "4x4x4", "-2x2", "ax2"})
        QTest::newRow(qPrintable(QStringLiteral("--sheet %1").arg(grid))) << QStringList{clip, "--sheet", grid} << 2
                                                                          << "is not COLSxROWS";
    QTest::newRow("narrow width") << QStringList{clip, "--sheet", "2x2", "--width", "10"} << 2 << "is not a width";
    QTest::newRow("no room for the columns") << QStringList{clip, "--sheet", "100x1", "--width", "640"} << 2
                                             << "do not fit";
    QTest::newRow("--height with a sheet") << QStringList{clip, "--sheet", "2x2", "--height", "480"} << 2
                                           << "--height does not go with --sheet";
    QTest::newRow("sheet and times") << QStringList{clip, "--sheet", "2x2", "--at", "1"} << 2 << "give one of";
    QTest::newRow("sheet and scenes") << QStringList{clip, "--sheet", "2x2", "--scenes"} << 2 << "give one of";
    QTest::newRow("scenes and --every") << QStringList{clip, "--scenes", "--every", "1"} << 2 << "give one of";
    QTest::newRow("scenes into one file") << QStringList{clip, "--scenes", "-o", "@/a.png"} << 2 << "-o writes one frame";
    QTest::newRow("threshold above 1") << QStringList{clip, "--scenes", "2"} << 2 << "is not a threshold";
    QTest::newRow("one sheet file for two videos") << QStringList{clip, clip, "--sheet", "2x2", "-o", "@/a.png"} << 2
                                                   << "-o writes one frame";
    QTest::newRow("bad threshold after =") << QStringList{clip, "--scenes=high"} << 2 << "is not a threshold";
    QTest::newRow("sheet of no video") << QStringList{fixturePath("notvideo.avi"), "--sheet", "2x2"} << 1
                                       << "cannot be opened as a video";
    QTest::newRow("scenes of no video") << QStringList{fixturePath("notvideo.avi"), "--scenes"} << 1
                                        << "cannot be opened as a video";
    QTest::newRow("sheet from past the end") << QStringList{clip, "--sheet", "2x2", "--from", "9"} << 1 << "past the end";
    QTest::newRow("scenes to past the end") << QStringList{clip, "--scenes", "--to", "9"} << 1 << "past the end";
    QTest::newRow("--best alone") << QStringList{clip, "--best"} << 2 << "nothing to take";
    QTest::newRow("--best with --frame") << QStringList{clip, "--frame", "3", "--best"} << 2 << "--best looks around";
    QTest::newRow("--best with scenes") << QStringList{clip, "--scenes", "--best", "2"} << 2 << "--best looks around";
    QTest::newRow("--best of nothing") << QStringList{clip, "--at", "1", "--best=0"} << 2 << "longer than 0";
    QTest::newRow("--best too long") << QStringList{clip, "--at", "1", "--best", "61"} << 2 << "at most 60 seconds";
    QTest::newRow("--best not a time") << QStringList{clip, "--at", "1", "--best=soon"} << 2 << "is not a time";
}

void TestSheetScenes::errorsWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    args.replaceInStrings("@", out_);
    const SnapRun run = snap(args);
    QCOMPARE(run.status, status);
    // Each message must begin with the program's name, and the row's fragment may stand anywhere
    // in the text.
    QVERIFY2(run.errors.startsWith("tessarine-snap: ") && run.errors.contains(message), qPrintable(run.errors));
    QCOMPARE(run.written, QStringList());
    QCOMPARE(QDir(out_).entryList(QDir::Files), QStringList());
}

void TestSheetScenes::sheetsAndScenesOfTwoVideosWithJson()
{
    struct Line {
        QString video;
        int frame; // -1 for a sheet
    };
    // Compares the JSON lines with the expected pictures one by one, in order. The Qt Test macros
    // return from the lambda only: after a failure the slot runs on, but the test is already
    // marked as failed.
    auto check = [&](const SnapRun &run, const QList<Line> &expected, int width) {
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QCOMPARE(run.written.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QJsonParseError error;
            const QJsonObject line = QJsonDocument::fromJson(run.written[i].toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.written[i]));
            QCOMPARE(line.value("video").toString(), expected[i].video);
            // The picture is opened by the path in the line, so width and height are checked
            // against the real file and not only against each other.
            const QImage picture(line.value("path").toString());
            QCOMPARE(picture.width(), width);
            QCOMPARE(line.value("width").toInt(), width);
            QCOMPARE(line.value("height").toInt(), picture.height());
            // A sheet has no frame of its own; its line carries the grid, and the picture must
            // show four tiles.
            if (expected[i].frame < 0) {
                QCOMPARE(line.value("sheet").toString(), QString("2x2"));
                QCOMPARE(tilesOf(picture).size(), 4);
                continue;
            }
            // Frames of 40 ms: a shot's first frame gives its own time and index.
            QCOMPARE(line.value("frame").toInt(), expected[i].frame);
            QCOMPARE(line.value("frame_time").toDouble(), expected[i].frame * 0.04);
            QCOMPARE(line.value("time").toDouble(), expected[i].frame * 0.04);
            // Scaled back to 320 x 240 first, since one of the runs writes scene pictures 640
            // wide.
            QCOMPARE(readFrameIndex(picture.scaled(320, 240)), expected[i].frame);
        }
    };
    const QString scenes = fixturePath("scenes.mp4");
    const QString clip = fixturePath("clip.mp4");

    // The threshold may be left out before the videos, or given; each video's shots in its order.
    check(snap({"--scenes", scenes, clip, "--json", "-j", "2", "--folder", out_}),
          {{scenes, 0}, {scenes, 20}, {scenes, 45}, {scenes, 70}, {clip, 0}}, 320);
    // --width scales scene pictures like any single picture.
    check(snap({"--scenes", "0.5", scenes, clip, "--json", "-j", "2", "--width", "640", "--folder", out_}),
          {{scenes, 0}, {scenes, 20}, {scenes, 70}, {clip, 0}}, 640);
    // Both runs wrote into the same folder: 5 pictures and then 4. Fewer than 9 would mean that
    // the second run replaced some of the first.
    QCOMPARE(QDir(out_).entryList(QDir::Files).size(), 9);

    // With --sheet, --width is the sheet's; one sheet per video, named by the template.
    const QString sheets = env_->path() + "/sheets";
    // The folder does not exist yet, so the command has to make it.
    const SnapRun run = snap({scenes, clip, "--sheet", "2x2", "--width", "640", "--json", "-j", "2",
                              "--name-template", "{video}_sheet", "--folder", sheets});
    check(run, {{scenes, -1}, {clip, -1}}, 640);
    // entryList() sorts by name, which puts clip first although scenes was the first video given;
    // the printed order was checked above.
    QCOMPARE(QDir(sheets).entryList(QDir::Files), (QStringList{"clip_sheet.png", "scenes_sheet.png"}));

    // A sheet goes to standard output like a frame.
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QBuffer picture;
    picture.open(QIODevice::WriteOnly);
    // The last argument stands in for standard output, so the picture can be decoded from memory.
    QCOMPARE(RunSnap({clip, "--sheet", "2x1", "--width", "320", "-o", "-"}, outStream, errStream, false, &picture), 0);
    QCOMPARE(QImage::fromData(picture.data()).width(), 320);
}

void TestSheetScenes::bestFrameSkipsBlackBlurAndFades_data()
{
    // best.mp4 (25 fps): black over frames 8-32, blurred over 55-80, fading out from 90. The frames
    // the best frame may be for each time asked: the sharp, unfaded ones within the stretch.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<double>>("asked");
    QTest::addColumn<QList<Range>>("frames"); // lowest and highest acceptable
    QTest::newRow("without --best, the black frame at the time") << QStringList{"--at", "1"} << QList<double>{1}
                                                                  << QList<Range>{{25, 25}};
    // 0.5 to 1.5 s: black up to 1.32 s.
    QTest::newRow("out of black") << QStringList{"--at", "1", "--best"} << QList<double>{1} << QList<Range>{{33, 37}};
    // 2.4 to 3.4 s: blurred up to 3.24 s; 3.4 to 4 s: fading from 3.6 s.
    QTest::newRow("out of blur, before a fade") << QStringList{"--at", "2.9", "--at", "3.9", "--best", "1"}
                                               << QList<double>{2.9, 3.9} << QList<Range>{{81, 85}, {85, 90}};
    // --count: 1, 2.45 and 3.9 s; a longer stretch, given in milliseconds.
    QTest::newRow("--count") << QStringList{"--count", "3", "--from", "1", "--to", "3.9", "--best=1000ms"}
                             << QList<double>{1, 2.45, 3.9} << QList<Range>{{33, 37}, {48, 54}, {85, 90}};
    QTest::newRow("--every") << QStringList{"--every", "2", "--from", "1", "--best"} << QList<double>{1, 3}
                             << QList<Range>{{33, 37}, {81, 87}};
    // 0.7 to 0.9 s is all black: the frame at the time is all there is.
    QTest::newRow("nothing but black") << QStringList{"--at", "0.8", "--best", "0.2"} << QList<double>{0.8}
                                       << QList<Range>{{20, 20}};
}

void TestSheetScenes::bestFrameSkipsBlackBlurAndFades()
{
    QFETCH(QStringList, args);
    QFETCH(QList<double>, asked);
    QFETCH(QList<Range>, frames);
    const QString clip = fixturePath("best.mp4");
    const SnapRun run = snap(QStringList{clip, "--json", "--folder", out_} + args);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written.size(), frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(run.written[i].toUtf8()).object();
        const int frame = line.value("frame").toInt();
        QVERIFY2(frame >= frames[i].first && frame <= frames[i].second, qPrintable(run.written[i]));
        QCOMPARE(line.value("time").toDouble(), asked[i]);
        QCOMPARE(line.value("frame_time").toDouble(), frame * 0.04);
        // The picture is that frame, as --frame takes it.
        const QString exact = env_->path() + QStringLiteral("/frame%1.png").arg(frame);
        const SnapRun byIndex = snap({clip, "--frame", QString::number(frame), "-o", exact});
        QVERIFY2(byIndex.status == 0, qPrintable(byIndex.errors));
        QCOMPARE(QImage(line.value("path").toString()), QImage(exact));
    }
}

void TestSheetScenes::bestSheetTilesShowPictures()
{
    // Tiles at 1 s and 3 s: black and blurred at their own times, sharp frames near them.
    auto tileBrightness = [&](const QStringList &more) {
        const SnapRun run = snap(QStringList{fixturePath("best.mp4"), "--sheet", "2x1", "--width", "660", "-o",
                                             out_ + "/sheet.png"} + more);
        QList<int> levels;
        if (run.status != 0)
            return levels;
        const QImage sheet(out_ + "/sheet.png");
        for (const QRect &tile : tilesOf(sheet)) {
            const QImage small = sheet.copy(tile).scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            levels << qGray(small.pixel(0, 0));
        }
        return levels;
    };
    const QList<int> plain = tileBrightness({});
    QCOMPARE(plain.size(), 2);
    QVERIFY2(plain[0] < 10, qPrintable(QString::number(plain[0])));
    const QList<int> best = tileBrightness({"--best", "1"});
    QCOMPARE(best.size(), 2);
    QVERIFY2(best[0] > 60 && best[1] > 60, qPrintable(QStringLiteral("%1 %2").arg(best[0]).arg(best[1])));
}

void TestSheetScenes::headerFacts_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("lines"); // without the size, which the file itself gives
    QTest::newRow("mp4 with sound") << "clip.mp4"
                                    << QStringList{"File: clip.mp4", "Length: 0:00:08.000",
                                                   "Resolution: 320 x 240 (4:3)    Frame rate: 25 fps",
                                                   "Video: h264    Audio: aac"};
    // Stored 720 x 576 with pixels of 64:45: shown 16:9.
    QTest::newRow("anamorphic DVD, no sound") << "interlaced-tff.vob"
                                              << QStringList{"File: interlaced-tff.vob", "Length: 0:00:08.000",
                                                             "Resolution: 720 x 576 (16:9)    Frame rate: 25 fps",
                                                             "Video: mpeg2video    Audio: none"};
    QTest::newRow("29.97 fps") << "ntsc.mp4"
                               << QStringList{"File: ntsc.mp4", "Length: 0:00:08.000",
                                              "Resolution: 320 x 240 (4:3)    Frame rate: 29.97 fps",
                                              "Video: h264    Audio: none"};
}

void TestSheetScenes::headerFacts()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, lines);
    const auto facts = SheetHeader::Read(fixturePath(clip), 80'000'000);
    QVERIFY(facts);
    QStringList read = SheetHeader::Lines(*facts);
    QCOMPARE(read.size(), 4);
    // "Size: 92.5 KiB    Length: ...": the size from the file's own length.
    const double kib = QFileInfo(fixturePath(clip)).size() / 1024.0;
    QVERIFY2(read[1].startsWith(QStringLiteral("Size: %1 KiB    ").arg(kib, 0, 'f', 1)), qPrintable(read[1]));
    read[1] = read[1].section("    ", 1);
    QCOMPARE(read, lines);
}

void TestSheetScenes::realSheetHasItsHeader()
{
    // The program itself, without a display: the header is drawn text above the tiles.
    const QString program = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    auto sheet = [&](const QStringList &more) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, QStringList{fixturePath("clip.mp4"), "--sheet", "3x2", "--width", "900", "-o",
                                           out_ + "/sheet.png"} + more);
        const bool done = process.waitForFinished(30000) && process.exitCode() == 0;
        return done ? QImage(out_ + "/sheet.png").convertToFormat(QImage::Format_RGB888) : QImage();
    };
    const QImage bare = sheet({"--no-header"});
    const QImage headed = sheet({});
    QVERIFY(!bare.isNull() && !headed.isNull());
    QCOMPARE(headed.width(), bare.width());
    const int block = headed.height() - bare.height();
    QVERIFY2(block >= 40, qPrintable(QString::number(block)));
    // Below the block, the same sheet; in it, light text on the sheet's ground.
    QCOMPARE(headed.copy(0, block, bare.width(), bare.height()), bare);
    int light = 0;
    for (int y = 0; y < block; ++y)
        for (int x = 0; x < headed.width(); ++x)
            light += qGray(headed.pixel(x, y)) > 128 ? 1 : 0;
    QVERIFY2(light > 500, qPrintable(QString::number(light)));
    QCOMPARE(tilesOf(headed).size(), 6);
}

// Starts without a GUI application; QImage can load, compare and convert pictures without one.
QTEST_GUILESS_MAIN(TestSheetScenes)
#include "tst_sheetscenes.moc"
