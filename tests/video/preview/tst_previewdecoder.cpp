// The preview decoder on the generated test videos, whose frames carry their own index.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "platform/video/preview/PreviewDecoder.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 kSecond = 10'000'000;

} // namespace

class TestPreviewDecoder : public QObject {
    Q_OBJECT
private slots:
    void keyframeAtOrBeforeTheTime_data();
    void keyframeAtOrBeforeTheTime();
    void keyframeCarriesItsOwnTime_data();
    void keyframeCarriesItsOwnTime();
    void spanOfAKeyframeComesFromTheCache();
    void fileWithoutPicturesAnswersNothing();
    void exactFrameFollowsTheKeyframe_data();
    void exactFrameFollowsTheKeyframe();
    void newerRequestCutsAnExactDecodingShort();
};

void TestPreviewDecoder::keyframeAtOrBeforeTheTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // Keyframes every 12 frames; MPEG program streams have no index, so there the demuxer may
    // land on the keyframe after.
    QTest::newRow("avi") << "clip.avi" << QSize(160, 120);
    QTest::newRow("mpg") << "clip.mpg" << QSize(160, 120);
    QTest::newRow("wmv") << "clip.wmv" << QSize(160, 120);
    QTest::newRow("mp4 turned upright") << "rotated.mp4" << QSize(160, 120);
}

void TestPreviewDecoder::keyframeAtOrBeforeTheTime()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    PreviewDecoder decoder;
    QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
    for (const qint64 at : {qint64(0), 3 * kSecond + kSecond / 2, 20 * kSecond}) {
        ready.clear();
        decoder.Request(fixturePath(file), at);
        QVERIFY(ready.wait(10000));
        const QList<QVariant> args = ready.takeFirst();
        QCOMPARE(args.at(1).toLongLong(), at);
        const QImage picture = args.at(3).value<QImage>();
        QCOMPARE(picture.size(), size);
        const int wanted = int(std::min<qint64>(at / (kSecond / 25), 199));
        const int shown = readFrameIndex(picture);
        QVERIFY2(shown > wanted - 12 && shown <= wanted + (file == "clip.mpg" ? 12 : 0),
                 qPrintable(QString("frame %1 for %2").arg(shown).arg(wanted)));
        // The keyframe's time, from packets that may carry decoding times only (AVI, MPEG): out
        // by the reordering of the B-frames (two here, so three frames) at most.
        QVERIFY2(qAbs(args.at(2).toLongLong() - shown * (kSecond / 25)) <= 3 * kSecond / 25,
                 qPrintable(QString("frame %1 at %2").arg(shown).arg(args.at(2).toLongLong())));
    }
}

void TestPreviewDecoder::keyframeCarriesItsOwnTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    // Keyframes with and without presentation times among pictures that carry theirs.
    QTest::newRow("mpg") << "clip.mpg" << 200;
    QTest::newRow("mpg from two encoder threads") << "clip-2threads.mpg" << 200;
    QTest::newRow("mp4") << "clip.mp4" << 200;
    // Keyframes found by bytes, their times learnt from the start.
    QTest::newRow("mxf without an index") << "noindex-long.mxf" << 1000;
}

void TestPreviewDecoder::keyframeCarriesItsOwnTime()
{
    // A keyframe labelled with another frame's time passes for the exact frame there.
    QFETCH(QString, file);
    QFETCH(int, frames);
    PreviewDecoder decoder;
    QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
    for (int frame = 1; frame < frames; frame += 9) {
        ready.clear();
        decoder.Request(fixturePath(file), frame * kSecond / 25 + kSecond / 100);
        QVERIFY(ready.wait(10000));
        const int shown = readFrameIndex(ready.first().at(3).value<QImage>());
        QVERIFY2(ready.first().at(2).toLongLong() == shown * kSecond / 25,
                 qPrintable(QString("frame %1 for %2 labelled %3").arg(shown).arg(frame).arg(ready.first().at(2).toLongLong())));
        // A keyframe near the time: these clips have one every 12 frames.
        QVERIFY2(qAbs(shown - frame) <= 2 * 12, qPrintable(QString("frame %1 for %2").arg(shown).arg(frame)));
    }
}

void TestPreviewDecoder::spanOfAKeyframeComesFromTheCache()
{
    PreviewDecoder decoder;
    QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
    decoder.Request(fixturePath("clip.mp4"), 2 * kSecond + kSecond / 5); // frame 55, keyframe 48
    QVERIFY(ready.wait(10000));
    QCOMPARE(decoder.Decoded(), 1);
    // Any time from the keyframe up to the one asked about shows that keyframe: answered at once.
    for (const qint64 at : {2 * kSecond + kSecond / 5, 48 * kSecond / 25, 2 * kSecond}) {
        ready.clear();
        decoder.Request(fixturePath("clip.mp4"), at);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(readFrameIndex(ready.first().at(3).value<QImage>()), 48);
    }
    // Before the keyframe is unknown ground: decoded.
    ready.clear();
    decoder.Request(fixturePath("clip.mp4"), 47 * kSecond / 25);
    QCOMPARE(ready.size(), 0);
    QVERIFY(ready.wait(10000));
    QCOMPARE(readFrameIndex(ready.first().at(3).value<QImage>()), 36);
    QCOMPARE(decoder.Decoded(), 2);
}

void TestPreviewDecoder::fileWithoutPicturesAnswersNothing()
{
    PreviewDecoder decoder;
    QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
    decoder.Request(fixturePath("notvideo.avi"), kSecond);
    QVERIFY(!ready.wait(1500));
    // The next file is decoded as usual, and a cancelled request answers nothing.
    decoder.Request(fixturePath("clip.avi"), kSecond);
    QVERIFY(ready.wait(10000));
    ready.clear();
    decoder.Request(fixturePath("clip.avi"), 6 * kSecond);
    decoder.Cancel();
    QVERIFY(!ready.wait(1500));
}

void TestPreviewDecoder::exactFrameFollowsTheKeyframe_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("mp4 with B-frames") << "clip.mp4";
    QTest::newRow("avi") << "clip.avi";
    QTest::newRow("mpg") << "clip.mpg";
    QTest::newRow("mpg from two encoder threads") << "clip-2threads.mpg";
}

void TestPreviewDecoder::exactFrameFollowsTheKeyframe()
{
    // With exact frames: first the keyframe, with its own time, then the frame showing at the
    // time asked; then the frame's whole span answers at once from the cache.
    QFETCH(QString, file);
    PreviewDecoder decoder;
    decoder.SetExactFrames(true);
    QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
    const qint64 at = 55 * kSecond / 25 + kSecond / 100; // frame 55, keyframe 48
    decoder.Request(fixturePath(file), at);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
    const int key = readFrameIndex(ready.at(0).at(3).value<QImage>());
    QVERIFY2(key != 55 && (key == 48 || (file.endsWith(".mpg") && key == 60)), qPrintable(QString::number(key)));
    QCOMPARE(readFrameIndex(ready.at(1).at(3).value<QImage>()), 55);
    QCOMPARE(ready.at(1).at(1).toLongLong(), at);
    QCOMPARE(ready.at(1).at(2).toLongLong(), 55 * kSecond / 25);
    QTest::qWait(200);
    QCOMPARE(ready.size(), 2);

    for (const qint64 again : {55 * kSecond / 25, 56 * kSecond / 25 - 1}) {
        ready.clear();
        decoder.Request(fixturePath(file), again);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(readFrameIndex(ready.first().at(3).value<QImage>()), 55);
    }
    // The next frame is another.
    ready.clear();
    decoder.Request(fixturePath(file), 56 * kSecond / 25);
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && readFrameIndex(ready.last().at(3).value<QImage>()) == 56, 10000);
}

void TestPreviewDecoder::newerRequestCutsAnExactDecodingShort()
{
    // A pointer moving on: each newer request replaces the one before, and the last is answered
    // with its exact frame.
    PreviewDecoder decoder;
    decoder.SetExactFrames(true);
    QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
    for (int frame = 20; frame < 180; frame += 7) {
        decoder.Request(fixturePath("clip.mp4"), frame * kSecond / 25);
        QTest::qWait(5);
    }
    const int last = 20 + 7 * ((180 - 20 - 1) / 7);
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && ready.last().at(1).toLongLong() == last * kSecond / 25
                                 && readFrameIndex(ready.last().at(3).value<QImage>()) == last,
                             10000);
}

QTEST_MAIN(TestPreviewDecoder)
#include "tst_previewdecoder.moc"
