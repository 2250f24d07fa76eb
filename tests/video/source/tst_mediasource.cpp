// A video source that loses what it reads from part way (stopped by its reader or its probing
// time, or its file gone) fails cleanly instead of reading through an input it has closed; seeks
// in a file whose demuxer cannot seek by time; and probing is bounded by its own work, not by how
// long a loaded machine takes over it.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "platform/video/source/MediaSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <ctime>
#include <pthread.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr int64_t kFrame = MediaSource::kUnitsPerSecond / 25;

// The index a fixture's frame carries, read from its luma.
int frameIndex(const AVFrame *frame)
{
    if (!frame->buf[0])
        return -2;
    QImage luma(frame->width, frame->height, QImage::Format_Grayscale8);
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(luma.scanLine(y), frame->data[0] + y * frame->linesize[0], size_t(frame->width));
    return readFrameIndex(luma);
}

std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::atomic<int> pausesDone{0};

void pauseHere(int)
{
    timespec pause{0, 30'000'000};
    nanosleep(&pause, nullptr);
    ++pausesDone;
}

// Runs work on a thread that is held up again and again, as on a heavily loaded machine or by a
// slow disk: 30 ms of wall-clock time (and none of its own processor time) after every 2 ms it
// gets to run. Returns the wall-clock time it took.
template <typename Work>
std::chrono::milliseconds heldUp(Work work)
{
    struct sigaction action {};
    action.sa_handler = pauseHere;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(SIGUSR1, &action, &before);
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        const int pauses = pausesDone;
        pthread_kill(worker.native_handle(), SIGUSR1);
        while (pausesDone == pauses)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    sigaction(SIGUSR1, &before, nullptr);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}


// The frame table of a video as the source reads it (decodeOnly: by decoding every picture),
// and whether it decoded any picture on the way.
std::vector<int64_t> frameTable(const QString &video, bool decodeOnly, bool *decoded = nullptr, int64_t *length = nullptr)
{
    MediaSource source(nullptr);
    if (!source.open(QFile::encodeName(video).toStdString(), false))
        return {};
    if (length)
        *length = source.durationRel();
    const int64_t before = source.framesDecoded();
    std::vector<int64_t> starts;
    if (!source.frameStarts(starts, decodeOnly))
        return {};
    if (decoded)
        *decoded = source.framesDecoded() > before;
    return starts;
}

// ffprobe's own frame times (its best-effort timestamps), in seconds, in the order it gives them.
QList<double> ffprobeFrameTimes(const QString &video)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time",
                            "-of", "csv=p=0", video});
    probe.waitForFinished(120'000);
    QList<double> times;
    // One line per frame ("0.540000,", "N/A," read as 0), blank ones for its side data.
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QByteArray time = line.split(',').first().trimmed();
        if (!time.isEmpty())
            times << time.toDouble();
    }
    return times;
}

// The offset of the value byte of the n-th start code `code` (00 00 01 code) in bytes, -1 when
// there are fewer; extensionId >= 0 counts only extensions of that id.
qsizetype nthStartCode(const QByteArray &bytes, char code, int n, int extensionId = -1)
{
    const QByteArray prefix = QByteArray("\0\0\1", 3) + code;
    for (qsizetype at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, at + 1)) {
        if (extensionId >= 0 && (at + 4 >= bytes.size() || (uchar(bytes[at + 4]) >> 4) != extensionId))
            continue;
        if (n-- == 0)
            return at + 3;
    }
    return -1;
}

} // namespace

class TestMediaSource : public QObject {
    Q_OBJECT

private slots:
    void stoppedSourceFailsEveryCall_data()
    {
        QTest::addColumn<QString>("fixture");
        // AVI goes back to its start by opening the file again, which a stopped source cannot.
        QTest::newRow("avi") << "clip.avi";
        QTest::newRow("mp4") << "clip.mp4";
        // Seeks by bytes, from places read as far as each seek needs.
        QTest::newRow("mxf without an index") << "noindex-long.mxf";
    }

    // This MXF's frames are timed by counting on from its B pictures, so every seek opens the
    // file again; with the file renamed that fails, and the source goes on with the input it
    // has open.
    void fileGoneWhileOpen()
    {
        TestEnv env;
        const QString copy = env.path() + "/untimed.mxf";
        QVERIFY(QFile::copy(fixturePath("untimed.mxf"), copy));
        MediaSource source(nullptr);
        QVERIFY(source.open(QFile::encodeName(copy).toStdString(), false));
        QVERIFY(QFile::rename(copy, copy + ".moved"));
        AVFrame *answer = av_frame_alloc();
        AVFrame *next = av_frame_alloc();
        const auto freeFrames = qScopeGuard([&] {
            av_frame_free(&answer);
            av_frame_free(&next);
        });
        QVERIFY(!source.seek(0, answer, next));
        QVERIFY(!source.seek(source.durationRel() / 2, answer, next));
        std::vector<int64_t> starts;
        QVERIFY(source.frameStarts(starts));
        QCOMPARE(starts.size(), size_t(200));
    }

    // clip.mp4: 200 frames at 25 fps, 8.0 s.
    void loadedMachineIsNoReasonToGiveUp()
    {
        const std::string clip = QFile::encodeName(fixturePath("clip.mp4")).toStdString();
        // A budget of several times what opening takes here (once the libraries are warm).
        std::chrono::nanoseconds work{};
        for (int round = 0; round < 2; ++round) {
            const auto before = threadCpuTime();
            MediaSource source(nullptr);
            QVERIFY(source.open(clip, false));
            work = threadCpuTime() - before;
        }
        const auto budget = std::chrono::ceil<std::chrono::milliseconds>(4 * work);

        MediaSource source(nullptr);
        bool opened = false;
        const std::chrono::milliseconds took = heldUp([&] { opened = source.open(clip, false, budget); });
        // The load bit: by the wall clock the budget was long used up.
        QVERIFY2(took > 2 * budget, qPrintable(QStringLiteral("%1 ms for a budget of %2 ms").arg(took.count()).arg(budget.count())));
        QVERIFY(opened);
        // Its end found, not guessed.
        QCOMPARE(source.durationRel(), 8 * MediaSource::kUnitsPerSecond);
        QCOMPARE(source.lastFrameRel(), 8 * MediaSource::kUnitsPerSecond - MediaSource::kUnitsPerSecond / 25);
        std::vector<int64_t> starts;
        QVERIFY(source.frameStarts(starts));
        QCOMPARE(starts.size(), size_t(200));

        // A file that keeps opening busy past its budget is still given up on.
        MediaSource busy(nullptr);
        QVERIFY(!busy.open(clip, false, std::chrono::milliseconds(0)));
    }

    // An MXF without an index, whose demuxer seeks by time to a byte guessed from the bit rate:
    // each seek, forward and back, near the end as near the start, finds the frame showing and
    // the one after it, and decodes from a keyframe before its target (groups of 12 frames), not
    // from the start of the file. The same with the places of the packets learnt up to the end
    // by the first seek, and learnt step by step.
    void indexlessMxfSeeksFromNearbyKeyframes_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("end first") << QList<int>{997, 999, 12, 500, 499, 11, 0, 998, 600, 23, 24, 750, 13, 361};
        QTest::newRow("onwards") << QList<int>{5, 40, 41, 130, 129, 400, 401, 402, 800, 799, 975, 986, 998, 999};
    }
    void indexlessMxfSeeksFromNearbyKeyframes()
    {
        QFETCH(QList<int>, frames);
        MediaSource source(nullptr);
        QVERIFY(source.open(QFile::encodeName(fixturePath("noindex-long.mxf")).toStdString(), false));
        QCOMPARE(source.durationRel(), 1000 * kFrame);
        AVFrame *answer = av_frame_alloc();
        AVFrame *next = av_frame_alloc();
        const auto freeFrames = qScopeGuard([&] {
            av_frame_free(&answer);
            av_frame_free(&next);
        });
        for (const int frame : frames) {
            for (const int64_t into : {int64_t(0), kFrame / 2}) {
                const int64_t decodedBefore = source.framesDecoded();
                QVERIFY(source.seek(frame * kFrame + into, answer, next, true));
                const int64_t decoded = source.framesDecoded() - decodedBefore;
                QCOMPARE(frameIndex(answer), frame);
                QCOMPARE(frameIndex(next), frame < 999 ? frame + 1 : -2);
                QVERIFY2(decoded <= 3 * 12, qPrintable(QStringLiteral("frame %1: %2 decoded").arg(frame).arg(decoded)));
            }
        }
    }

    // Every MPEG-2 fixture's frame table as read is the one decoding every picture gives, and
    // ffmpeg's own frames (count and times from the first); the untimed long-GOP MXFs (the camera
    // file's kind) are read from their packets without decoding a picture.
    void mpeg2FrameTableIsTheDecodersOne_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("fromPackets");
        for (const char *timed : {"clip.vob", "clip.mpg", "longgop.vob", "noindex-long.vob", "interlaced-tff.vob",
                                  "interlaced-bff.vob", "switching.vob", "refs-in-a-row.vob", "opengop.vob", "gop.ts", "cut-gop.ts",
                                  "hdv.m2t", "film.m2v", "intact.m2v", "damaged.m2v", "switching.m2v"})
            QTest::newRow(timed) << timed << false;
        for (const char *untimed : {"untimed.mxf", "untimed-longgop.mxf", "noindex-long.mxf", "refs-in-a-row.mxf",
                                    "untimed-opengop.mxf", "untimed-interlaced.mxf", "camera_mpeg2_longgop.mxf"})
            QTest::newRow(untimed) << untimed << true;
    }
    void mpeg2FrameTableIsTheDecodersOne()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, fromPackets);
        const QString video = fixturePath(fixture);
        if (!QFileInfo::exists(video))
            QSKIP("the real camera files are not here");
        bool decoded = true;
        int64_t length = 0;
        const std::vector<int64_t> read = frameTable(video, false, &decoded, &length);
        const std::vector<int64_t> decodedTable = frameTable(video, true);
        QVERIFY(!decodedTable.empty());
        QCOMPARE(read, decodedTable);
        if (fromPackets)
            QVERIFY(!decoded);
        const QList<double> ffmpeg = ffprobeFrameTimes(video);
        QCOMPARE(read.size(), size_t(ffmpeg.size()));
        for (size_t i = 0; i < read.size(); ++i) {
            // ffmpeg makes up the untimed reference pictures' times (out of order): these
            // fixtures are 25 fps from 0 without a gap. It gives none for some last frames.
            const double expected = fromPackets ? double(i) * kFrame
                                                : (ffmpeg[qsizetype(i)] - ffmpeg[0]) * MediaSource::kUnitsPerSecond;
            if (!fromPackets && i > 0 && ffmpeg[qsizetype(i)] == 0)
                continue;
            QVERIFY2(std::abs(double(read[i]) - expected) < MediaSource::kUnitsPerSecond / 1000.0,
                     qPrintable(QStringLiteral("frame %1: %2 against %3").arg(i).arg(read[i]).arg(expected)));
        }
        // The video ends as its last frame does, one frame after it starts.
        QVERIFY(read.size() >= 2);
        QCOMPARE(length, 2 * read.back() - read[read.size() - 2]);
    }

    // Untimed MXF with one picture's or group's bits flipped: where the headers cannot vouch for
    // what the decoder gives the table is decoded; every time it comes out as decoding gives it.
    void patchedMpeg2Pictures_data()
    {
        QTest::addColumn<char>("code");
        QTest::addColumn<int>("extensionId");
        QTest::addColumn<int>("nth"); // of the start codes counted; the first ones set how the stream is read
        QTest::addColumn<int>("byte"); // from the start code's value
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("bits"); // xor'ed in
        QTest::addColumn<bool>("mustDecode");
        QTest::newRow("broken link") << char(0xB8) << -1 << 2 << 4 << 1 << 0x20 << true;
        QTest::newRow("repeat first field") << char(0xB5) << 8 << 30 << 4 << 1 << 0x02 << true;
        QTest::newRow("top field picture") << char(0xB5) << 8 << 30 << 3 << 1 << 0x02 << true;
        QTest::newRow("sequence header changes") << char(0xB3) << -1 << 2 << 5 << 1 << 0x01 << true;
        QTest::newRow("no picture header") << char(0x00) << -1 << 30 << 0 << 1 << 0xB7 << true; // a sequence end instead
        // The decoder conceals the slices and gives the picture all the same.
        QTest::newRow("damaged slices") << char(0x01) << -1 << 30 << 4 << 64 << 0xFF << false;
    }
    void patchedMpeg2Pictures()
    {
        QFETCH(char, code);
        QFETCH(int, extensionId);
        QFETCH(int, nth);
        QFETCH(int, byte);
        QFETCH(int, span);
        QFETCH(int, bits);
        QFETCH(bool, mustDecode);
        QFile original(fixturePath("untimed.mxf"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        const qsizetype at = nthStartCode(bytes, code, nth, extensionId);
        QVERIFY(at > 0);
        for (qsizetype i = at + byte; i < at + byte + span; ++i)
            bytes[i] = char(uchar(bytes[i]) ^ bits);
        TestEnv env;
        const QString video = env.path() + "/patched.mxf";
        QFile patched(video);
        QVERIFY(patched.open(QIODevice::WriteOnly) && patched.write(bytes) == bytes.size());
        patched.close();
        bool decoded = false;
        const std::vector<int64_t> read = frameTable(video, false, &decoded);
        if (mustDecode)
            QVERIFY(decoded);
        QVERIFY(!read.empty());
        QCOMPARE(read, frameTable(video, true));
    }

    void stoppedSourceFailsEveryCall()
    {
        QFETCH(QString, fixture);
        std::atomic<bool> stop{false};
        MediaSource source(&stop);
        QVERIFY(source.open(QFile::encodeName(fixturePath(fixture)).toStdString(), false));
        stop = true;
        AVFrame *answer = av_frame_alloc();
        AVFrame *next = av_frame_alloc();
        const auto freeFrames = qScopeGuard([&] {
            av_frame_free(&answer);
            av_frame_free(&next);
        });
        for (int i = 0; i < 3; ++i)
            QVERIFY(!source.seek(source.durationRel() / 2, answer, next));
        QVERIFY(!source.nextFrame(answer, {}));
        std::vector<int64_t> starts;
        QVERIFY(!source.frameStarts(starts));
    }

    // Raw 1080p pictures put more bytes into a video's last two seconds than the end is read
    // through at once: its length must still run to its last frame.
    void lengthOfAVeryHighBitRate()
    {
        QTemporaryDir dir;
        const QString video = dir.filePath("raw.mov");
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                              "color=gray:size=1920x1080:rate=25", "-t", "2.6", "-pix_fmt", "gray",
                                              "-c:v", "rawvideo", video}),
                 0);
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                "stream=nb_read_packets", "-of", "csv=p=0", video});
        QVERIFY(probe.waitForFinished(60'000));
        const int frames = probe.readAllStandardOutput().trimmed().toInt();
        QVERIFY(frames > 50);
        MediaSource source(nullptr);
        QVERIFY(source.open(QFile::encodeName(video).toStdString(), false));
        QCOMPARE(source.durationRel(), frames * kFrame);
        QCOMPARE(source.lastFrameRel(), (frames - 1) * kFrame);
    }
};

QTEST_GUILESS_MAIN(TestMediaSource)
#include "tst_mediasource.moc"
