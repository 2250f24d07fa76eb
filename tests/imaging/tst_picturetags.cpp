// What a written picture says of itself, read by tools of other projects: the colour tags
// (exiftool for PNG, JPEG and TIFF, avifdec --info, jxlinfo), the source record (exiftool), AVIF
// and JPEG XL pixels (avifdec, djxl) and the HDR frames of tessarine-snap with tone mapping off.
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "cli/SnapCommand.h"
#include "platform/imaging/ImageWriter.h"

#include <QColorSpace>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <cmath>

namespace {

// Each test writes files into the folder of env_, through ImageWriter::SaveToFile on pictures from
// pattern() or through snap() on fixture clips, and hands them to outside programs by way of
// tool() and exif(). Their reports are searched for texts; decoded pictures are compared exactly,
// or by psnr16 where the coding loses something. Rows of a test reuse the same file names, so a
// write or a decoding must be seen to succeed before its result is read, or an earlier row's file
// could answer instead.
struct Tool {
    bool ok = false;
    QByteArray output;
};

Tool tool(const QString &program, const QStringList &arguments)
{
    Tool run;
    // Success comes back through the pointer, apart from the text. Callers that only search the
    // report leave ok unread, while those that go on to open a decoded file check it first.
    run.output = runTool(program, arguments, &run.ok);
    return run;
}

// exiftool's reading of a file: tag name (group:name, as -G1 gives it) to value.
QJsonObject exif(const QString &file)
{
    // With -j the answer is an array of one object per file, so the first element is the whole
    // reading; -a keeps tags that occur more than once.
    const Tool run = tool("exiftool", {"-j", "-G1", "-a", file});
    const QJsonArray all = QJsonDocument::fromJson(run.output).array();
    // Output that is not a JSON array ends up here as an empty object, in which every tag counts
    // as absent.
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// Gradients and hard edges, 8-bit; or the same at 16 bits with fine steps 8 bits cannot hold.
QImage pattern(bool deep)
{
    QImage picture(96, 64, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        auto *deepRow = reinterpret_cast<quint16 *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Samples are worked out at 16 bits for both depths. Red climbs about 690 per column
            // and reaches 65535 at x = 95, green does the same over y = 63. Blue alternates in 8x8
            // squares between 60000 and a ramp of 7 per column, far below the 256 that make one
            // 8-bit step: 3000 to 3665 becomes just 11 to 14 after the shift.
            const int rgb[3] = {x * 65535 / 95, y * 65535 / 63, ((x / 8 + y / 8) & 1) ? 60000 : 3000 + x * 7};
            if (!deep) {
                picture.setPixel(x, y, qRgb(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8));
                continue;
            }
            for (int c = 0; c < 3; ++c)
                deepRow[x * 4 + c] = quint16(rgb[c]);
            // The fourth sample is the unused alpha of RGBX64, which Qt expects to be fully
            // opaque.
            deepRow[x * 4 + 3] = 0xffff;
        }
    }
    return picture;
}

// PSNR of two pictures of the same size, on 16-bit samples (8-bit ones scaled up).
double psnr16(const QImage &a, const QImage &b)
{
    // Both pictures go to one format so that samples line up by index. The loops run over the size
    // of a, so b must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_RGBX64), y = b.convertToFormat(QImage::Format_RGBX64);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const quint16 *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const quint16 *>(y.constScanLine(row));
        for (int i = 0; i < x.width() * 4; ++i) {
            // Every fourth sample is the opaque filler; counting it would add zero error, and the
            // mean below divides by three channels only.
            if (i % 4 != 3)
                squares += double(p[i] - q[i]) * double(p[i] - q[i]);
        }
    }
    const double mean = squares / (double(x.width()) * x.height() * 3);
    // Identical pictures would divide by zero, so they get 199, above any loss these tests
    // measure. As a scale: an error of 257 in every sample, one 8-bit step, gives 65535 / 257 =
    // 255 and so about 48 dB.
    return mean == 0 ? 199.0 : 10 * std::log10(65535.0 * 65535.0 / mean);
}

int snap(const QStringList &arguments)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The command runs inside the test process, and its exit status is the return value. Its error
    // text is shown only on failure, as a Qt warning, which lets a test expect it with
    // QTest::ignoreMessage.
    const int status = RunSnap(arguments, outStream, errStream, false, nullptr);
    if (status != 0)
        qWarning("tessarine-snap: %s", qPrintable(err));
    return status;
}

// Pairs of colour primaries and transfer function, in the code numbers that avifdec prints back: 1
// and 13 for sRGB, 9 with 16 for PQ, 9 with 18 for HLG.
const ImageWriter::ColourCoding kSrgb{1, 13}, kPq{9, 16}, kHlg{9, 18};

} // namespace

class TstPictureTags : public QObject {
    Q_OBJECT

private slots:
    void colourTags_data();
    void colourTags();
    void sourceRecord_data();
    void sourceRecord();
    void qualityHundredIsLossless_data();
    void qualityHundredIsLossless();
    void qualityChangesTheFile();
    void hdrFrameStaysHdr_data();
    void hdrFrameStaysHdr();
    void snapWritesTheRecordUnlessTold();

private:
    // Names are not made unique: a second write to the same name replaces the first, which several
    // tests rely on to check a rewritten file.
    QString out(const QString &name) const { return env_.path() + "/" + name; }
    TestEnv env_;
};

void TstPictureTags::colourTags_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QStringList>("expected"); // texts the independent reader must print
    QTest::addColumn<QStringList>("absent");   // and must not
    // Splits the colour coding into two int columns, which colourTags() joins again. Every row
    // needs at least one expected text, because an empty report would satisfy any list of absent
    // ones.
    const auto row = [](const char *name, const char *ext, bool deep, ImageWriter::ColourCoding c, QStringList expected,
                        QStringList absent = {}) {
        QTest::newRow(name) << QString(ext) << deep << c.primaries << c.transfer << expected << absent;
    };
    row("png sRGB", "png", false, kSrgb, {"\"PNG:SRGBRendering\": \"Perceptual\""}, {"cICP"});
    row("png 16-bit PQ", "png", true, kPq,
        {"\"PNG-cICP:ColorPrimaries\": \"BT.2020, BT.2100\"", "\"PNG-cICP:TransferCharacteristics\": \"SMPTE ST 2084"},
        {"sRGB"});
    row("jpg sRGB", "jpg", false, kSrgb, {"\"ICC_Profile:ProfileDescription\": \"sRGB\""});
    // JFIF is there to prove that exiftool read the file at all; the point of the row is the
    // missing profile.
    row("jpg PQ has no profile", "jpg", false, kPq, {"JFIF"}, {"ICC_Profile"});
    row("tif sRGB", "tif", false, kSrgb, {"\"ICC_Profile:ProfileDescription\": \"sRGB\""});
    row("tif 16-bit HLG has no profile", "tif", true, kHlg, {"\"IFD0:BitsPerSample\": \"16 16 16\""}, {"ICC_Profile"});
    row("avif sRGB", "avif", false, kSrgb,
        {"Bit Depth      : 8", "Color Primaries: 1", "Transfer Char. : 13", "Matrix Coeffs. : 6"});
    // A 16-bit picture is stored in AVIF at 10 bits, whereas the JPEG XL rows below keep 16.
    row("avif 16-bit PQ", "avif", true, kPq,
        {"Bit Depth      : 10", "Color Primaries: 9", "Transfer Char. : 16", "Matrix Coeffs. : 9"});
    row("avif 16-bit HLG", "avif", true, kHlg, {"Bit Depth      : 10", "Transfer Char. : 18"});
    row("jxl sRGB", "jxl", false, kSrgb, {"8-bit RGB", "sRGB primaries, sRGB transfer function"});
    row("jxl 16-bit PQ", "jxl", true, kPq, {"16-bit RGB", "Rec.2100 primaries, PQ transfer function"});
    row("jxl 16-bit HLG", "jxl", true, kHlg, {"HLG transfer function"});
}

void TstPictureTags::colourTags()
{
    QFETCH(QString, extension);
    QFETCH(bool, deep);
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    const QString file = out("colour." + extension);
    ImageWriter::WriteOptions options;
    options.colour = {primaries, transfer};
    const ImageWriter::Result result = ImageWriter::SaveToFile(pattern(deep), file, {}, options);
    QVERIFY2(result.ok, qPrintable(result.error));

    QByteArray report;
    if (extension == "avif")
        report = tool("avifdec", {"--info", file}).output;
    else if (extension == "jxl")
        report = tool("jxlinfo", {file}).output;
    else
        report = QJsonDocument(exif(file)).toJson();
    for (const QString &text : expected)
        QVERIFY2(report.contains(text.toUtf8()), qPrintable(text + " not in:\n" + report));
    for (const QString &text : absent)
        QVERIFY2(!report.contains(text.toUtf8()), qPrintable(text + " in:\n" + report));
}

void TstPictureTags::sourceRecord_data()
{
    QTest::addColumn<QString>("extension");
    for (const char *ext : {"png", "jpg", "tif", "avif", "jxl"})
        QTest::newRow(ext) << QString(ext);
}

void TstPictureTags::sourceRecord()
{
    QFETCH(QString, extension);
    // A name made to break markup, with a character XML cannot hold, in a folder that must not
    // leave the machine.
    ImageWriter::WriteOptions options;
    // The time counts units of 100 ns: 41133 * 10000 + 5000 is 41.1335 s. The extra half
    // millisecond shows that the record cuts to 0:00:41.133 and does not round up to .134.
    options.source = ImageWriter::PictureSource{"/home/someone/private films/a <b>&\"c\"\x01.mkv",
                                                qint64(41'133) * 10'000 + 5'000, 1234, "Tessarine 9.8.7.6"};
    const QString file = out("source." + extension);
    const QImage picture = pattern(false);
    ImageWriter::Result result = ImageWriter::SaveToFile(picture, file, {}, options);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QJsonObject tags = exif(file);
    // Only the last part of the path is kept, markup characters survive the round trip, and the
    // control character comes back as U+FFFD, the three bytes ef bf bd.
    QCOMPARE(tags.value("XMP-dc:Source").toString(), QString::fromUtf8("a <b>&\"c\"\xef\xbf\xbd.mkv"));
    QCOMPARE(tags.value("XMP-tessarine:FrameTime").toString(), QString("0:00:41.133"));
    // toInt() gives 0 for a JSON string, so this also needs exiftool to print the index as a
    // number.
    QCOMPARE(tags.value("XMP-tessarine:FrameIndex").toInt(), 1234);
    QCOMPARE(tags.value("XMP-xmp:CreatorTool").toString(), QString("Tessarine 9.8.7.6"));
    // exiftool reports a damaged or odd structure as tags of its own, so a record that is readable
    // but badly embedded is caught here.
    QVERIFY(!tags.contains("ExifTool:Warning") && !tags.contains("ExifTool:Error"));
    QVERIFY(!readTestFile(file).contains("private films"));
    // The record leaves the picture whole: ImageMagick (after avifdec or djxl) reads every pixel.
    const bool modern = extension == "avif" || extension == "jxl";
    if (modern)
        QVERIFY(tool(extension == "avif" ? "avifdec" : "djxl", {file, out("source.png")}).ok);
    // Raw RGB on standard output, three bytes per pixel without a header: 96 * 64 * 3 = 18432
    // bytes.
    const Tool decoded = tool("convert", {modern ? out("source.png") : file, "-depth", "8", "rgb:-"});
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.output.size(), qsizetype(picture.width()) * picture.height() * 3);
    // Only these two formats are lossless at default options. The picture's memory can be compared
    // as one block because a row takes 96 * 3 = 288 bytes, a multiple of four, so QImage adds no
    // padding; another width could bring padding in and break the comparison.
    if (extension == "png" || extension == "tif")
        QCOMPARE(decoded.output, QByteArray(reinterpret_cast<const char *>(picture.constBits()), decoded.output.size()));

    // Unknown time and index are left out; no record at all without a source.
    options.source->frameTime = options.source->frameIndex = -1;
    QVERIFY(ImageWriter::SaveToFile(picture, file, {}, options).ok);
    QVERIFY(!exif(file).contains("XMP-tessarine:FrameTime"));
    QVERIFY(!exif(file).contains("XMP-tessarine:FrameIndex"));
    QVERIFY(ImageWriter::SaveToFile(picture, file).ok);
    QVERIFY(!readTestFile(file).contains("xmpmeta"));
}

void TstPictureTags::qualityHundredIsLossless_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("deep");
    // AVIF has no 16-bit row, since its 10 bits cannot give back every 16-bit sample.
    QTest::newRow("avif 8-bit") << "avif" << false;
    QTest::newRow("jxl 8-bit") << "jxl" << false;
    QTest::newRow("jxl 16-bit") << "jxl" << true;
}

void TstPictureTags::qualityHundredIsLossless()
{
    QFETCH(QString, extension);
    QFETCH(bool, deep);
    const QImage picture = pattern(deep);
    ImageWriter::WriteOptions options;
    options.quality = 100;
    const QString file = out("lossless." + extension);
    QVERIFY(ImageWriter::SaveToFile(picture, file, {}, options).ok);
    QVERIFY(tool(extension == "avif" ? "avifdec" : "djxl", {file, out("lossless.png")}).ok);
    QImage decoded(out("lossless.png"));
    // Checked before the conversion below, which would hide a decoder that returned the wrong
    // sample depth.
    QCOMPARE(decoded.depth() == 64, deep);
    decoded = decoded.convertToFormat(picture.format());
    // A colour space attached when the PNG was loaded is dropped, as pattern() sets none; the
    // format was matched for the same reason, so that the samples decide the comparison.
    decoded.setColorSpace({});
    QCOMPARE(decoded, picture);
}

void TstPictureTags::qualityChangesTheFile()
{
    // The quality reaches both encoders: lower is smaller and, read back, further off.
    const QImage picture = pattern(false).scaled(384, 256);
    for (const QString ext : {"avif", "jxl"}) {
        qint64 lastSize = 0;
        double lastPsnr = 200;
        // The order matters: each quality is compared with the one before it, so the values must
        // fall. On the first pass lastSize is 0 and nothing is compared.
        for (const int quality : {95, 60, 20}) {
            ImageWriter::WriteOptions options;
            options.quality = quality;
            const QString file = out("q." + ext);
            QVERIFY(ImageWriter::SaveToFile(picture, file, {}, options).ok);
            QVERIFY(tool(ext == "avif" ? "avifdec" : "djxl", {file, out("q.png")}).ok);
            const qint64 size = QFileInfo(file).size();
            const double measured = psnr16(picture, readTestPixels(out("q.png")));
            if (lastSize > 0) {
                QVERIFY2(size < lastSize, qPrintable(QStringLiteral("%1 q%2: %3 bytes").arg(ext).arg(quality).arg(size)));
                QVERIFY2(measured < lastPsnr, qPrintable(QStringLiteral("%1 q%2: %3 dB").arg(ext).arg(quality).arg(measured)));
            }
            lastSize = size;
            lastPsnr = measured;
        }
    }
}

void TstPictureTags::hdrFrameStaysHdr_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<double>("psnrFloor");
    // Floors under what the encoders reach (AVIF 58 dB; JPEG XL 43, and 29 for PQ, whose
    // saturated colours beside bright ones it blurs most); the tone-mapped picture scores 10.
    QTest::newRow("PQ avif") << "hdr-pq.mp4" << "avif"
                             << QStringList{"Bit Depth      : 10", "Color Primaries: 9", "Transfer Char. : 16"} << 50.0;
    QTest::newRow("HLG avif") << "hdr-hlg.mp4" << "avif" << QStringList{"Bit Depth      : 10", "Transfer Char. : 18"}
                              << 50.0;
    QTest::newRow("PQ jxl") << "hdr-pq.mp4" << "jxl" << QStringList{"16-bit", "Rec.2100 primaries, PQ transfer"} << 26.0;
    QTest::newRow("HLG jxl") << "hdr-hlg.mp4" << "jxl" << QStringList{"HLG transfer"} << 38.0;
}

void TstPictureTags::hdrFrameStaysHdr()
{
    QFETCH(QString, clip);
    QFETCH(QString, extension);
    QFETCH(QStringList, expected);
    QFETCH(double, psnrFloor);
    const QString video = fixturePath(clip);
    const QString file = out("hdr." + extension);
    // Both HDR runs must name the same moment, or the PSNR further down would compare different
    // frames.
    QCOMPARE(snap({video, "--at", "0.1", "--tone-map", "never", "-o", file}), 0);
    const QByteArray info = tool(extension == "avif" ? "avifdec" : "jxlinfo",
                                 extension == "avif" ? QStringList{"--info", file} : QStringList{file})
                                .output;
    for (const QString &text : expected)
        QVERIFY2(info.contains(text.toUtf8()), qPrintable(text + " not in:\n" + info));

    // The samples are the frame's own signal, not a tone-mapped one: read back at 16 bits they
    // match the 16-bit PNG of the same frame.
    QCOMPARE(snap({video, "--at", "0.1", "--tone-map", "never", "--depth", "16", "-o", out("hdr16.png")}), 0);
    const QStringList decode = extension == "avif" ? QStringList{"-d", "16", file, out("back.png")}
                                                   : QStringList{file, out("back.png")};
    QVERIFY(tool(extension == "avif" ? "avifdec" : "djxl", decode).ok);
    const QImage back(out("back.png"));
    // psnr16 would quietly scale an 8-bit picture up, so the depth is checked first. A file that
    // failed to load has depth 0 and stops here too.
    QCOMPARE(back.depth(), 64);
    const double measured = psnr16(QImage(out("hdr16.png")), back);
    QVERIFY2(measured > psnrFloor, qPrintable(QStringLiteral("PSNR %1 dB").arg(measured)));

    // With tone mapping the same frame is an SDR picture and says so.
    QCOMPARE(snap({video, "--at", "0.1", "-o", file}), 0);
    const QByteArray sdr = tool(extension == "avif" ? "avifdec" : "jxlinfo",
                                extension == "avif" ? QStringList{"--info", file} : QStringList{file})
                               .output;
    QVERIFY2(sdr.contains(extension == "avif" ? "Transfer Char. : 13" : "sRGB transfer"), sdr.constData());
}

void TstPictureTags::snapWritesTheRecordUnlessTold()
{
    const QString file = out("shot.jpg");
    QCOMPARE(snap({fixturePath("clip.mp4"), "--frame", "7", "-o", file}), 0);
    QJsonObject tags = exif(file);
    QCOMPARE(tags.value("XMP-dc:Source").toString(), QString("clip.mp4"));
    QCOMPARE(tags.value("XMP-tessarine:FrameIndex").toInt(), 7);
    QVERIFY(tags.value("XMP-xmp:CreatorTool").toString().startsWith("Tessarine "));
    QCOMPARE(tags.value("ICC_Profile:ProfileDescription").toString(), QString("sRGB"));

    QCOMPARE(snap({fixturePath("clip.mp4"), "--frame", "7", "--no-metadata", "-o", file}), 0);
    tags = exif(file);
    QVERIFY(!tags.contains("XMP-dc:Source"));
    // Searches the raw bytes as well, so the clip's name may not remain in any part of the file,
    // whether exiftool knows that part or not.
    QVERIFY(!readTestFile(file).contains("clip.mp4"));

    // --quality is for the formats that have one.
    QCOMPARE(snap({fixturePath("clip.mp4"), "--at", "1", "--quality", "100", "-o", out("lossless.jxl")}), 0);
    // Has to come before the call. It matches the warning that snap() prints for a status other
    // than 0, and the test fails if that message never arrives, so the wording is checked along
    // with status 2.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("--quality sets the quality of JPEG, AVIF and JPEG XL"));
    QCOMPARE(snap({fixturePath("clip.mp4"), "--at", "1", "--quality", "80", "-o", out("x.png")}), 2);
}

QTEST_GUILESS_MAIN(TstPictureTags)
#include "tst_picturetags.moc"
