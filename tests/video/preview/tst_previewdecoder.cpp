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
    void spanOfAKeyframeComesFromTheCache();
    void fileWithoutPicturesAnswersNothing();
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

QTEST_MAIN(TestPreviewDecoder)
#include "tst_previewdecoder.moc"
