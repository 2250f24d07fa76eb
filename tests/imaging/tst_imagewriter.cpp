// The image writer against decoders from other projects: every format is written and read back
// by netpbm, ImageMagick, FFmpeg's own JPEG 2000 decoder, Ghostscript, poppler, libwmf or
// libemf2svg, avifdec or djxl, and compared pixel by pixel (exactly for lossless formats).
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "support/TestPattern.h"
#include "platform/imaging/ImageWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QtEndian>
#include <QProcess>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

namespace {

// The outcome of one tool run. A false `ok` comes with a non-empty `error`. `output` holds the raw
// bytes of standard output, since the tools send binary pictures through it.
struct Run {
    bool ok = false;
    QByteArray output;
    QString error;
};

// Starts the tool, waits for its end and tells three failures apart: it did not start, it did not
// finish within two minutes, or it crashed or returned a non-zero exit code. Standard error is
// used only for the message in the last case, so a warning from a tool that succeeds goes unseen.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {false, {}, program + " could not be started; scripts/setup.sh installs it"};
    // A tool that reads standard input then meets its end at once instead of waiting for more
    // until the time runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to be gone, so that `process` is not destroyed while it is
        // still running.
        process.waitForFinished();
        return {false, {}, program + " did not finish"};
    }
    Run result{true, process.readAllStandardOutput(), {}};
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.ok = false;
        result.error = QStringLiteral("%1 %2 failed: %3")
                           .arg(program, arguments.join(' '),
                                QString::fromLocal8Bit(process.readAllStandardError()).left(400));
    }
    return result;
}

// Qt is told the format by the magic: "P4", the raw bitmap, is read as PBM and anything else as
// PPM. A picture that loads becomes RGB888, the three-bytes-per-pixel layout psnr() walks; a null
// image is returned as it is, for the caller to test.
QImage fromNetpbm(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes, bytes.startsWith("P4") ? "PBM" : "PPM");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB888);
}

// The first PNG picture embedded in an SVG file, as libwmf and libemf2svg put a bitmap there.
// The filter type that opens each row of an 8-bit RGB PNG's image data.
QByteArray rowFilters(const QByteArray &png, const QSize &size)
{
    QByteArray stream;
    // The walk starts after the 8-byte signature. A chunk is length, type, data and checksum, 12
    // bytes besides the data. The IDAT chunks are pieces of one zlib stream that may be cut
    // anywhere, so they are joined before unpacking.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    // Each unpacked row is one filter byte and then three bytes per pixel. A picture 33 wide has
    // rows of 100 bytes, and with 17 rows the size put before the stream is 1700.
    const qsizetype rowBytes = qsizetype(size.width()) * 3 + 1;
    QByteArray expected(4, 0); // qUncompress takes the size first
    qToBigEndian(quint32(rowBytes * size.height()), expected.data());
    const QByteArray rows = qUncompress(expected + stream);
    QByteArray filters;
    // Steps from row start to row start, so the result has one byte per picture row, from the top
    // down.
    for (qsizetype at = 0; at < rows.size(); at += rowBytes)
        filters += rows.at(at);
    return filters;
}

// Takes the first base64 PNG data URI in the SVG text and decodes it. On each failure `error` is
// set and nothing is returned, which lets decode() pass the result straight on.
std::optional<QImage> embeddedPng(const QString &svgFile, QString &error)
{
    QFile file(svgFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "no SVG written";
        return std::nullopt;
    }
    const QString svg = QString::fromUtf8(file.readAll());
    const QRegularExpression data(QStringLiteral("data:image/png;base64,([A-Za-z0-9+/=\\s]+)\""));
    const QRegularExpressionMatch match = data.match(svg);
    if (!match.hasMatch()) {
        error = "the SVG holds no embedded PNG: " + svg.left(300);
        return std::nullopt;
    }
    QByteArray base64 = match.captured(1).toLatin1();
    // The pattern lets white space into the captured text, because a writer may break base64 into
    // lines. It is taken out here so that only base64 characters are decoded.
    base64.replace('\n', "").replace('\r', "").replace(' ', "").replace('\t', "");
    QImage image = QImage::fromData(QByteArray::fromBase64(base64), "PNG");
    if (image.isNull()) {
        error = "the embedded PNG does not decode";
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

// Reads `file` (written for `extension`) with a decoder from another project.
std::optional<QImage> decode(const QString &extension, const QString &file, const QString &scratch,
                             QString &error)
{
    // Runs a tool that writes a Netpbm picture to standard output. A tool can end well and still
    // write nothing usable, so an unreadable picture is an error of its own.
    const auto fromTool = [&](const QString &program, const QStringList &arguments) {
        const Run result = run(program, arguments);
        if (!result.ok) {
            error = result.error;
            return std::optional<QImage>();
        }
        QImage image = fromNetpbm(result.output);
        if (image.isNull()) {
            error = program + " wrote no Netpbm picture";
            return std::optional<QImage>();
        }
        return std::optional<QImage>(image);
    };
    const QString e = extension;
    if (e == "jpg" || e == "jpeg")
        return fromTool("jpegtopnm", {file});
    if (e == "png")
        return fromTool("pngtopnm", {file});
    if (e == "bmp")
        return fromTool("bmptoppm", {file});
    if (e == "tif" || e == "tiff")
        return fromTool("tifftopnm", {file});
    if (e == "gif")
        return fromTool("giftopnm", {file});
    if (e == "pcx")
        return fromTool("pcxtoppm", {file});
    if (e == "tga")
        return fromTool("tgatoppm", {file});
    if (e == "pxm" || e == "ppm" || e == "pgm" || e == "pbm")
        return fromTool("pamtopnm", {file});
    if (e == "wbmp")
        return fromTool("wbmptopbm", {file});
    if (e == "webp")
        return fromTool("convert-im6.q16", {file, "ppm:-"});
    // These decoders write a file rather than a stream, so their PNG goes to `scratch` and takes a
    // second step through pngtopnm. If the first tool fails, its own message is the one reported.
    if (e == "avif" || e == "jxl") { // libavif's and libjxl's own command-line decoders, to PNG
        const Run result = run(e == "avif" ? "avifdec" : "djxl", {file, scratch + "/decoded.png"});
        if (!result.ok) {
            error = result.error;
            return std::nullopt;
        }
        return fromTool("pngtopnm", {scratch + "/decoded.png"});
    }
    if (e == "jp2" || e == "j2k") // FFmpeg's native decoder, not OpenJPEG which wrote the file
        return fromTool("ffmpeg", {"-v", "error", "-c:v", "jpeg2000", "-i", file, "-f", "image2pipe",
                                   "-c:v", "ppm", "-pix_fmt", "rgb24", "-"});
    if (e == "ps")
        return fromTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                               "-sOutputFile=-", file});
    if (e == "pdf") {
        const Run result = run("pdfimages", {"-png", file, scratch + "/pdfimage"});
        if (!result.ok) {
            error = result.error;
            return std::nullopt;
        }
        // The list must be exactly one file, so a PDF with a second picture or a separate mask
        // fails here. This relies on `scratch` holding no pdfimage files from an earlier test,
        // which init() sees to.
        const QStringList images = QDir(scratch).entryList({"pdfimage*"});
        if (images != QStringList{"pdfimage-000.png"}) {
            error = "the PDF holds these pictures: " + images.join(' ');
            return std::nullopt;
        }
        return fromTool("pngtopnm", {scratch + "/pdfimage-000.png"});
    }
    if (e == "dcx") {
        // netpbm has no DCX reader: take the page table apart here and give the one page to
        // pcxtoppm. DCX: magic 987654321, then page offsets ended by 0.
        QFile dcx(file);
        if (!dcx.open(QIODevice::ReadOnly)) {
            error = "cannot read the DCX file";
            return std::nullopt;
        }
        const QByteArray bytes = dcx.readAll();
        // Reads four bytes at an offset, or gives 0 when they would reach past the end. A file too
        // short for the magic therefore fails the check below instead of being read out of bounds.
        const auto word = [&](int at) {
            quint32 value = 0;
            if (at + 4 <= bytes.size())
                std::memcpy(&value, bytes.constData() + at, 4);
            return value;
        };
        // One page means a non-zero first offset, a zero second one, and a first offset that lies
        // inside the file. With those checked, the bytes from that offset to the end are the page.
        if (word(0) != 987654321u || word(4) == 0 || word(8) != 0 || word(4) >= quint32(bytes.size())) {
            error = QStringLiteral("not a one-page DCX file (magic %1, pages at %2, %3)")
                        .arg(word(0)).arg(word(4)).arg(word(8));
            return std::nullopt;
        }
        QFile page(scratch + "/page.pcx");
        page.open(QIODevice::WriteOnly);
        page.write(bytes.mid(int(word(4))));
        page.close();
        return fromTool("pcxtoppm", {page.fileName()});
    }
    if (e == "wmf") {
        // The picture has to be inside the SVG for embeddedPng() to find it, hence the inline
        // option.
        const Run result = run("wmf2svg", {"--inline", "-o", scratch + "/wmf.svg", file});
        if (!result.ok) {
            error = result.error;
            return std::nullopt;
        }
        return embeddedPng(scratch + "/wmf.svg", error);
    }
    if (e == "emf") {
        const Run result = run("emf2svg-conv", {"-i", file, "-o", scratch + "/emf.svg"});
        if (!result.ok) {
            error = result.error;
            return std::nullopt;
        }
        return embeddedPng(scratch + "/emf.svg", error);
    }
    error = "no decoder for " + extension;
    return std::nullopt;
}

// Returns an empty string for equal pictures, otherwise the size mismatch or the first differing
// pixel, row by row from the top. The sizes are compared first, so the loops never ask `actual`
// for a pixel outside it. Colours are shown as six hex digits: red 10, green 200, blue 30 gives
// #0ac81e.
QString firstDifference(const QImage &expected, const QImage &actual)
{
    if (expected.size() != actual.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is #%3, expected #%4")
                    .arg(x).arg(y)
                    .arg(actual.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                    .arg(expected.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// Peak signal-to-noise ratio in decibels over all colour bytes; higher is closer. Both pictures
// must be RGB888 and of equal size, which is not checked here. If every byte is off by 2, the mean
// square is 4 and the result is about 42.1 dB.
double psnr(const QImage &expected, const QImage &actual)
{
    double squares = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const uchar *a = expected.constScanLine(y);
        const uchar *b = actual.constScanLine(y);
        // Stops at the last colour byte, so the padding at the end of a row never counts.
        for (int i = 0; i < expected.width() * 3; ++i)
            squares += double(a[i] - b[i]) * double(a[i] - b[i]);
    }
    const double meanSquare = squares / (double(expected.width()) * expected.height() * 3);
    // Equal pictures have a mean square of 0, which cannot be divided by; 99 stands for a perfect
    // match and lies above every floor in the table.
    return meanSquare == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

// How a decoded picture is judged: equal in each pixel, above a PSNR floor, or by the
// black-and-white rules for WBMP. The test table carries it as an int, and roundTrip() casts it
// back.
enum class Expect { Exact, Psnr, OneBit };

} // namespace

// Qt Test calls initTestCase() once, then init() before each test function and each of its data
// rows. The two pictures are made once and shared, and the `_data` functions may use them because
// they run after initTestCase(). Output goes to the folder that init() makes anew.
class TstImageWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void roundTrip_data();
    void roundTrip();
    void pngOfAnyTextureReadsBackExactly_data();
    void pngOfAnyTextureReadsBackExactly();
    void netpbmFilesAreIdenticalRawPixmaps();
    void pageSizeIsThePictureAt72Dpi_data();
    void pageSizeIsThePictureAt72Dpi();
    void postScriptIsLevel2();
    void encoderSettings();
    void metafilesHoldOneTrueColourBitmap();
    void extensionChoosesFormat_data();
    void extensionChoosesFormat();
    void anyPictureFormatIsWrittenAsRgb_data();
    void anyPictureFormatIsWrittenAsRgb();
    void writesFromSeveralThreadsAtOnce();

private:
    QString out(const QString &name) const { return dir_ + "/" + name; }
    // Hidden entries and folders are listed too, so a temporary file with a leading dot would also
    // be noticed.
    QStringList leftovers() const { return QDir(dir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    TestEnv env_;
    QString dir_;
    QImage big_;
    QImage small_;
};

void TstImageWriter::initTestCase()
{
    big_ = testPattern(1920, 1080);
    small_ = testPattern(33, 17); // odd sizes: QImage pads each row to 4 bytes
    // 33 pixels take 99 bytes, padded to 100. This confirms that the small picture really has
    // padding, so a writer that took its rows as packed would slip by one byte per row and fail
    // the comparison.
    QCOMPARE(small_.bytesPerLine(), 100);
}

void TstImageWriter::init()
{
    // A fresh, empty folder for every test and every row, so leftovers are easy to see.
    static int count = 0;
    // A new number for each call also keeps the scratch files that decode() leaves behind out of
    // the next row's folder.
    dir_ = env_.path() + QStringLiteral("/out%1").arg(++count);
    QVERIFY(QDir().mkpath(dir_));
}

void TstImageWriter::roundTrip_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("bigPicture");
    QTest::addColumn<int>("expect");
    QTest::addColumn<double>("psnrFloor");

    // PSNR floors a little under what the encoders reach here. The small picture is nearly all
    // edges, which JPEG's halved colour resolution and WebP blur; a shifted, flipped or
    // skewed picture scores far below either floor.
    struct Row {
        // The floors are in decibels and matter only with Expect::Psnr; the other rows leave them
        // at 0. For "gif" the big picture must reach 34 dB and the small one 36 dB.
        const char *extension;
        Expect expect;
        double bigFloor = 0;
        double smallFloor = 0;
    };
    const Row rows[] = {
        {"jpg", Expect::Psnr, 31, 18},  {"jpeg", Expect::Psnr, 31, 18}, {"tif", Expect::Exact},
        {"tiff", Expect::Exact},        {"gif", Expect::Psnr, 34, 36},   {"pcx", Expect::Exact},
        {"png", Expect::Exact},         {"bmp", Expect::Exact},          {"tga", Expect::Exact},
        {"pxm", Expect::Exact},         {"ppm", Expect::Exact},          {"pgm", Expect::Exact},
        {"pbm", Expect::Exact},         {"jp2", Expect::Exact},          {"j2k", Expect::Exact},
        {"wmf", Expect::Exact},         {"emf", Expect::Exact},          {"pdf", Expect::Exact},
        {"ps", Expect::Exact},          {"wbmp", Expect::OneBit},        {"dcx", Expect::Exact},
        {"webp", Expect::Psnr, 31, 18}, {"avif", Expect::Psnr, 47, 40}, {"jxl", Expect::Psnr, 38, 22},
    };
    for (const Row &row : rows) {
        for (const bool big : {true, false}) {
            // The row names, such as "jpg 33x17", can be given on the command line to run one case
            // alone.
            QTest::addRow("%s %s", row.extension, big ? "1920x1080" : "33x17")
                << QString(row.extension) << big << int(row.expect)
                << (big ? row.bigFloor : row.smallFloor);
        }
    }
}

void TstImageWriter::roundTrip()
{
    QFETCH(QString, extension);
    QFETCH(bool, bigPicture);
    QFETCH(int, expect);
    QFETCH(double, psnrFloor);
    const QImage &picture = bigPicture ? big_ : small_;

    const QString file = out("picture." + extension);
    const ImageWriter::Result result = ImageWriter::SaveToFile(picture, file);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The writer must leave the picture and nothing else in the folder. This has to come before
    // decode(), which puts its own files in the same folder.
    QCOMPARE(leftovers(), QStringList{"picture." + extension});

    QString error;
    const std::optional<QImage> decoded = decode(extension, file, dir_, error);
    QVERIFY2(decoded, qPrintable(error));
    // Must come before the comparisons below: psnr() and the WBMP loops read both pictures at the
    // same coordinates without checking the size.
    QCOMPARE(decoded->size(), picture.size());

    switch (Expect(expect)) {
    case Expect::Exact: {
        const QString difference = firstDifference(picture, *decoded);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        break;
    }
    case Expect::Psnr: {
        const double measured = psnr(picture, *decoded);
        // The measured value is logged for passing rows too, which shows how much room is left
        // above the floor.
        qInfo("PSNR %.2f dB", measured);
        QVERIFY2(measured >= psnrFloor,
                 qPrintable(QStringLiteral("PSNR %1 dB, floor %2 dB").arg(measured).arg(psnrFloor)));
        break;
    }
    case Expect::OneBit: {
        // wbmptopbm gives a PBM: one bit per pixel by construction. Black and white stay
        // exactly so; elsewhere the dithered dots average out to the picture's brightness.
        const QByteArray raw = run("wbmptopbm", {file}).output;
        // The tool is run again because decode() has already turned its answer into RGB888, where
        // the one-bit form can no longer be seen.
        QVERIFY(raw.startsWith("P4\n"));
        // This part must come back exactly as it was. In the big picture it spans columns 120 to
        // 479 and rows 135 to 539, less every sixteenth column; in the small one it is columns 2
        // to 7 and rows 2 to 7.
        for (int y = picture.height() / 8; y < picture.height() / 2; ++y) {
            for (int x = picture.width() / 16; x < picture.width() / 4; ++x) {
                if (x % 16 != 15)
                    QCOMPARE(decoded->pixel(x, y), picture.pixel(x, y));
            }
        }
        // The top eighth of the small picture is 2 rows high, too little for a block of 40.
        if (!bigPicture)
            break;
        // A single dithered dot says nothing about brightness, so the mean of 1600 pixels is
        // compared. A block of brightness 0.5 passes with between 640 and 960 white dots. In the
        // big picture three rows of blocks fit into the top 135 lines.
        const int block = 40;
        for (int by = 0; by + block <= picture.height() / 8; by += block) {
            for (int bx = 0; bx + block <= picture.width(); bx += block) {
                double want = 0, got = 0;
                for (int y = by; y < by + block; ++y) {
                    for (int x = bx; x < bx + block; ++x) {
                        const QRgb p = picture.pixel(x, y);
                        want += (qRed(p) + qGreen(p) + qBlue(p)) / (3.0 * 255.0);
                        // One channel is enough, because a decoded pixel is either black or white.
                        got += qRed(decoded->pixel(x, y)) / 255.0;
                    }
                }
                want /= block * block;
                got /= block * block;
                QVERIFY2(std::abs(want - got) < 0.1,
                         qPrintable(QStringLiteral("block at (%1, %2): %3 white, brightness %4")
                                        .arg(bx).arg(by).arg(got).arg(want)));
            }
        }
        break;
    }
    }
}

void TstImageWriter::pngOfAnyTextureReadsBackExactly_data()
{
    // The PNG writer cuts a large picture into bands compressed apart, each choosing its own
    // compression from its texture; the decoders must see one stream and the same pixels.
    const auto grain = [](int width, int height, int fromRow) {
        QImage picture(width, height, QImage::Format_RGB888);
        picture.fill(QColor(40, 90, 160));
        // The fixed seed gives the same grain on each run, so a failure can be repeated.
        std::mt19937 random(11);
        for (int y = fromRow; y < height; ++y) {
            uchar *pixel = picture.scanLine(y);
            // Rows above `fromRow` keep the flat fill. The grain runs from 98 to 158, plus 0, 20
            // or 40 depending on the channel, so the largest value is 198 and nothing wraps around
            // in a byte.
            for (int i = 0; i < width * 3; ++i)
                pixel[i] = uchar(128 + int(random() % 61) - 30 + (i % 3) * 20);
        }
        return picture;
    };
    QImage drawn(1920, 1080, QImage::Format_RGB888);
    drawn.fill(Qt::white);
    {
        // The inner block ends the painter before the image is copied into the table.
        QPainter painter(&drawn);
        for (int i = 0; i < 30; ++i)
            painter.fillRect(QRect(i * 61 % 1800, i * 37 % 1000, 90, 50), QColor::fromHsv(i * 23 % 360, 200, 220));
    }
    QTest::addColumn<QImage>("picture");
    QTest::newRow("grain 1920x1080") << grain(1920, 1080, 0);
    QTest::newRow("flat drawing 1920x1080") << drawn;
    // The texture changes halfway down, so bands that call for different compression have to join
    // into one stream.
    QTest::newRow("flat top, grain below") << grain(1920, 1080, 540);
    QTest::newRow("odd width 854x480") << grain(854, 480, 100);
    QTest::newRow("one column 1x5000") << grain(1, 5000, 2500);
    QTest::newRow("one row 5000x1") << grain(5000, 1, 0);
    QTest::newRow("one pixel") << grain(1, 1, 0);
}

void TstImageWriter::pngOfAnyTextureReadsBackExactly()
{
    QFETCH(QImage, picture);
    const QString file = out("picture.png");
    const ImageWriter::Result result = ImageWriter::SaveToFile(picture, file);
    QVERIFY2(result.ok, qPrintable(result.error));

    QString error;
    const std::optional<QImage> decoded = decode("png", file, dir_, error); // libpng's netpbm tool
    QVERIFY2(decoded, qPrintable(error));
    QString difference = firstDifference(picture, *decoded);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // FFmpeg's own PNG decoder, which checks the stream on its own terms.
    const Run ffmpeg = run("ffmpeg", {"-v", "error", "-xerror", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVERIFY2(ffmpeg.ok, qPrintable(ffmpeg.error));
    // FFmpeg's raw rows are packed, so the row length is given explicitly: at width 854 it is 2562
    // bytes, where QImage would assume 2564. The image only views the bytes of `ffmpeg.output`,
    // which must outlive it.
    QImage raw(reinterpret_cast<const uchar *>(ffmpeg.output.constData()), picture.width(), picture.height(),
               picture.width() * 3, QImage::Format_RGB888);
    // Has to pass before a pixel is read, since the view above would run past the end of a short
    // output.
    QCOMPARE(ffmpeg.output.size(), qsizetype(picture.width()) * picture.height() * 3);
    difference = firstDifference(picture, raw.copy());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Each row takes the filter libpng (Qt's writer) would take for it: the one with the
    // smallest sum of magnitudes, the first of equals. A slip in summing still reads back
    // exactly, so only this shows it. (On rows of one pixel libpng once took up over an average
    // with a smaller sum; those are left out.)
    if (picture.width() == 1)
        return;
    QByteArray libpng;
    QBuffer buffer(&libpng);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(QImageWriter(&buffer, "png").write(picture));
    // Only the filter bytes are compared, one per row, because the compressed data of two correct
    // writers may well differ.
    QCOMPARE(rowFilters(readTestFile(file), picture.size()), rowFilters(libpng, picture.size()));
}

void TstImageWriter::netpbmFilesAreIdenticalRawPixmaps()
{
    // Even a grey picture is written as a colour pixmap whatever the extension says.
    const QImage grey = big_.convertToFormat(QImage::Format_Grayscale8);
    for (const QImage &picture : {big_, grey}) {
        // Starts empty for each picture, so the pxm file, written first, is the reference for the
        // other three, and colour files are never compared with grey ones.
        QByteArray first;
        for (const QString extension : {"pxm", "ppm", "pgm", "pbm"}) {
            const QString file = out("n." + extension);
            QVERIFY(ImageWriter::SaveToFile(picture, file).ok);
            const QByteArray bytes = readTestFile(file);
            if (first.isEmpty())
                first = bytes;
            QVERIFY2(bytes == first, qPrintable(extension + " differs from pxm"));
        }
        const QByteArray header = "P6\n1920 1080\n255\n";
        QVERIFY2(first.startsWith(header), first.left(20).constData());
        // The header is 17 bytes and the pixels 6,220,800, so nothing may follow the last row.
        QCOMPARE(first.size(), header.size() + 1920 * 1080 * 3);
        QCOMPARE(run("pamfile", {out("n.pbm")}).output.trimmed(),
                 out("n.pbm").toUtf8() + ":\tPPM raw, 1920 by 1080  maxval 255");
    }
}

void TstImageWriter::pageSizeIsThePictureAt72Dpi_data()
{
    QTest::addColumn<bool>("bigPicture");
    QTest::newRow("1920x1080") << true;
    QTest::newRow("33x17") << false;
}

void TstImageWriter::pageSizeIsThePictureAt72Dpi()
{
    QFETCH(bool, bigPicture);
    const QImage &picture = bigPicture ? big_ : small_;
    // One pixel at 72 dpi is one point, so the size in points has the same numbers as the size in
    // pixels.
    const QByteArray size = QByteArray::number(picture.width()) + " x " + QByteArray::number(picture.height());

    QVERIFY(ImageWriter::SaveToFile(picture, out("page.pdf")).ok);
    const Run info = run("pdfinfo", {out("page.pdf")});
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY2(info.output.contains("Pages:           1\n"), info.output.constData());
    QVERIFY2(info.output.contains("Page size:       " + size + " pts"), info.output.constData());
    // The one picture at 72 pixels per inch, stored losslessly (not DCT or JPX).
    const Run list = run("pdfimages", {"-list", out("page.pdf")});
    const QList<QByteArray> lines = list.output.trimmed().split('\n');
    // Two heading lines and one line for the single picture.
    QCOMPARE(lines.size(), 3);
    // The tool pads its columns with spaces; collapsing them gives each value a fixed index.
    // Columns 3 and 4 are width and height, 8 is the encoding, 12 and 13 the resolution across and
    // down. value() yields an empty entry if the line is shorter, so the comparison fails instead
    // of reading outside the list.
    const QList<QByteArray> columns = lines[2].simplified().split(' ');
    QCOMPARE(columns.value(3), QByteArray::number(picture.width()));
    QCOMPARE(columns.value(4), QByteArray::number(picture.height()));
    QCOMPARE(columns.value(8), QByteArray("image"));
    QCOMPARE(columns.value(12), QByteArray("72"));
    QCOMPARE(columns.value(13), QByteArray("72"));

    // Ghostscript sizes its page from the document alone (no paper forced here): at 72 dpi the
    // page is exactly the picture, pixel for pixel (roundTrip compares the pixels).
    QVERIFY(ImageWriter::SaveToFile(picture, out("page.ps")).ok);
    const Run page = run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                                "-sOutputFile=-", out("page.ps")});
    QVERIFY2(page.ok, qPrintable(page.error));
    QCOMPARE(fromNetpbm(page.output).size(), picture.size());
    // The closing newline is part of the search, so that a longer number starting with the same
    // digits does not pass.
    const QByteArray boundingBox = "%%BoundingBox: 0 0 " + QByteArray::number(picture.width()) + ' '
        + QByteArray::number(picture.height()) + '\n';
    QVERIFY(readTestFile(out("page.ps")).contains(boundingBox));
}

void TstImageWriter::postScriptIsLevel2()
{
    QVERIFY(ImageWriter::SaveToFile(small_, out("level.ps")).ok);
    const QByteArray ps = readTestFile(out("level.ps"));
    QVERIFY(ps.startsWith("%!PS-Adobe-3.0\n"));
    QVERIFY(ps.contains("\n%%LanguageLevel: 2\n"));
    // Level 2 operators and syntax that Level 1 lacks: dictionaries in << >>, image
    // dictionaries, decoding filters and setpagedevice.
    QVERIFY(ps.contains("setpagedevice"));
    QVERIFY(ps.contains("/ImageType 1"));
    QVERIFY(ps.contains("filter"));
}

void TstImageWriter::encoderSettings()
{
    // A JFIF file at quality 90 (ImageMagick estimates it from the quantisation tables).
    QVERIFY(ImageWriter::SaveToFile(small_, out("q.jpg")).ok);
    // The JFIF name follows the start marker, the APP0 marker and its length, two bytes each. The
    // size 5 is given because the terminating zero belongs to the name.
    QCOMPARE(readTestFile(out("q.jpg")).mid(6, 5), QByteArray("JFIF\0", 5));
    QCOMPARE(run("identify-im6.q16", {"-format", "%Q", out("q.jpg")}).output, QByteArray("90"));

    // TIFF compressed with LZW.
    QVERIFY(ImageWriter::SaveToFile(small_, out("c.tif")).ok);
    // The header dump comes on standard error, which run() hands over only for a failed tool, so
    // the process is handled directly here.
    QProcess dump;
    dump.start("tifftopnm", {"-headerdump", out("c.tif")});
    QVERIFY(dump.waitForFinished());
    QVERIFY(QString::fromLatin1(dump.readAllStandardError()).contains("Compression Scheme: LZW"));

    // JP2 is the box format (signature box first), J2K the bare codestream (SOC then SIZ).
    QVERIFY(ImageWriter::SaveToFile(small_, out("b.jp2")).ok);
    QVERIFY(readTestFile(out("b.jp2")).startsWith(QByteArray::fromHex("0000000C6A5020200D0A870A")));
    QVERIFY(ImageWriter::SaveToFile(small_, out("c.j2k")).ok);
    QVERIFY(readTestFile(out("c.j2k")).startsWith(QByteArray::fromHex("FF4FFF51")));

    // GIF: one palette of at most 256 colours, no dithering: a flat colour bar stays flat.
    QVERIFY(ImageWriter::SaveToFile(big_, out("p.gif")).ok);
    QString error;
    const std::optional<QImage> gif = decode("gif", out("p.gif"), dir_, error);
    QVERIFY2(gif, qPrintable(error));
    // The colour is taken from the decoded file itself, so this tests that the bar is even, not
    // that its shade is exact.
    const QRgb barColour = gif->pixel(10, 1070);
    for (int x = 10; x < 230; ++x)
        QCOMPARE(gif->pixel(x, 1070), barColour);
}

void TstImageWriter::metafilesHoldOneTrueColourBitmap()
{
    // Walk the records ourselves (libwmf and libemf2svg showed the pixels in roundTrip): the
    // picture must be one 24-bit DIB drawn by StretchDIB (WMF) and StretchDIBits (EMF).
    QVERIFY(ImageWriter::SaveToFile(small_, out("m.wmf")).ok);
    const QByteArray wmf = readTestFile(out("m.wmf"));
    // Copies the bytes because a value in a record need not be aligned for its type. The offset is
    // not checked, so callers must keep it within the file.
    const auto u16 = [](const QByteArray &b, int at) { quint16 v = 0; std::memcpy(&v, b.constData() + at, 2); return v; };
    const auto u32 = [](const QByteArray &b, int at) { quint32 v = 0; std::memcpy(&v, b.constData() + at, 4); return v; };
    QCOMPARE(u32(wmf, 0), 0x9AC6CDD7u); // placeable header
    QCOMPARE(u16(wmf, 10), quint16(33));  // right, in logical units
    QCOMPARE(u16(wmf, 12), quint16(17));  // bottom
    const int header = 22;
    // The size is a 32-bit number at offset 6 of the header, read as low and high half. It counts
    // 16-bit words without the 22-byte placeable header: a file of 2022 bytes would give 1000.
    QCOMPARE(quint32(u16(wmf, header + 6)) | quint32(u16(wmf, header + 8)) << 16,
             quint32((wmf.size() - header) / 2)); // the metafile's size in words
    QList<quint16> functions;
    int stretchDib = -1;
    // The 18-byte metafile header follows the placeable one, so records start at byte 40. Each
    // begins with its length in words and its function number.
    for (int at = header + 18; at + 6 <= wmf.size();) {
        const quint32 words = u32(wmf, at);
        functions << u16(wmf, at + 4);
        if (functions.last() == 0x0F43)
            stretchDib = at;
        // Three words are the shortest record there is. A length of 0 would otherwise keep the
        // loop at the same place for ever.
        QVERIFY(words >= 3);
        at += int(words) * 2;
    }
    // Also ensures that `stretchDib` was set before it is used as an offset.
    QCOMPARE(functions.count(0x0F43), 1);
    QCOMPARE(functions.last(), quint16(0x0000)); // end of file
    // META_STRETCHDIB: size, function, rop(4), usage, 4 source and 4 target values, then the DIB.
    const int dib = stretchDib + 6 + 4 + 2 + 16;
    QCOMPARE(u32(wmf, dib), 40u);                 // BITMAPINFOHEADER
    QCOMPARE(u16(wmf, dib + 14), quint16(24));    // bits per pixel

    QVERIFY(ImageWriter::SaveToFile(small_, out("m.emf")).ok);
    const QByteArray emf = readTestFile(out("m.emf"));
    QCOMPARE(u32(emf, 0), 1u);                         // EMR_HEADER
    QCOMPARE(u32(emf, 40), 0x464D4520u);               // " EMF"
    QCOMPARE(u32(emf, 48), quint32(emf.size()));       // nBytes
    QList<quint32> types;
    int stretchDibits = -1;
    // In an EMF the header is itself a record, so the walk starts at 0 and the header counts
    // towards the total. Lengths are in bytes here, not in words as in the WMF, and 8 is the least
    // that can hold type and length.
    for (int at = 0; at + 8 <= emf.size();) {
        types << u32(emf, at);
        if (types.last() == 81)
            stretchDibits = at;
        QVERIFY(u32(emf, at + 4) >= 8);
        at += int(u32(emf, at + 4));
    }
    QCOMPARE(u32(emf, 52), quint32(types.size()));     // nRecords
    QCOMPARE(types.count(81u), 1);                     // EMR_STRETCHDIBITS
    QCOMPARE(types.last(), 14u);                       // EMR_EOF
    // The offset stored in the record counts from the start of that record, not of the file.
    const int bmi = stretchDibits + int(u32(emf, stretchDibits + 48)); // offBmiSrc
    QCOMPARE(u32(emf, bmi), 40u);
    QCOMPARE(u16(emf, bmi + 14), quint16(24));
}

void TstImageWriter::extensionChoosesFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A");
    const QByteArray jpeg = QByteArray::fromHex("FFD8FF");
    QTest::newRow("upper case") << "SHOT.JPG" << jpeg;
    QTest::newRow("mixed case") << "shot.Jpeg" << jpeg;
    // The length is given so that the zero after "II*" is compared as well.
    QTest::newRow("upper case tiff") << "shot.TIFF" << QByteArray("II*\0", 4);
    QTest::newRow("unknown") << "shot.xyz" << png;
    QTest::newRow("none") << "shot" << png;
    QTest::newRow("trailing dot") << "shot." << png;
    QTest::newRow("last suffix counts") << "shot.jpg.gz" << png;
    QTest::newRow("format name in folder only") << "pictures.jpg/shot" << png;
}

void TstImageWriter::extensionChoosesFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    // The last row names a folder that does not exist yet, so it is made before the writer is
    // called.
    QVERIFY(QDir().mkpath(QFileInfo(out(name)).absolutePath()));
    const ImageWriter::Result result = ImageWriter::SaveToFile(small_, out(name));
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY2(readTestFile(out(name)).startsWith(magic), readTestFile(out(name)).left(8).toHex().constData());
}

void TstImageWriter::anyPictureFormatIsWrittenAsRgb_data()
{
    QTest::addColumn<QImage>("picture");
    QImage argb = small_.convertToFormat(QImage::Format_ARGB32);
    argb.setPixel(1, 1, qRgba(10, 200, 30, 0)); // transparency is dropped, the colour kept
    QTest::newRow("ARGB32") << argb;
    QTest::newRow("RGB32") << small_.convertToFormat(QImage::Format_RGB32);
    QTest::newRow("Grayscale8") << small_.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("Indexed8") << small_.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QTest::newRow("Mono") << small_.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

void TstImageWriter::anyPictureFormatIsWrittenAsRgb()
{
    QFETCH(QImage, picture);
    // Made from the picture handed to the writer, not from `small_`: the indexed and two-colour
    // versions have already lost colours, and the writer is not to blame for that.
    const QImage expected = picture.convertToFormat(QImage::Format_RGB888);
    for (const QString extension : {"png", "bmp", "tga", "jp2"}) {
        const QString file = out("any." + extension);
        QVERIFY(ImageWriter::SaveToFile(picture, file).ok);
        QString error;
        const std::optional<QImage> decoded = decode(extension, file, dir_, error);
        QVERIFY2(decoded, qPrintable(error));
        const QString difference = firstDifference(expected, *decoded);
        QVERIFY2(difference.isEmpty(), qPrintable(extension + ": " + difference));
    }
    // 24-bit colour even for a grey or two-colour picture: PNG colour type 2 (RGB), 8 bits.
    const QByteArray png = readTestFile(out("any.png"));
    // The signature takes 8 bytes, the IHDR length and type 8, width and height 8, so the bit
    // depth is at 24 and the colour type at 25.
    QCOMPARE(int(png.at(24)), 8);
    QCOMPARE(int(png.at(25)), 2);
}


void TstImageWriter::writesFromSeveralThreadsAtOnce()
{
    // Each thread writes its own formats, all through the shared libraries at the same time;
    // the results must equal what one thread writes alone.
    const QImage picture = testPattern(480, 270);
    const QStringList extensions = {"gif", "jp2", "pcx", "wmf", "emf", "png", "jpg", "tga", "wbmp", "bmp"};
    // Written before any thread starts, so these files can serve as the reference.
    for (const QString &extension : extensions)
        QVERIFY(ImageWriter::SaveToFile(picture, out("alone." + extension)).ok);

    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // `t` is copied because the loop changes it while the threads run. The rest is taken by
        // reference, which holds because the threads are joined before this function returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < extensions.size(); ++i) {
                // Starting three places apart, threads 0 to 3 begin with gif, wmf, jpg and bmp, so
                // different encoders overlap. Each thread still goes through the whole list, under
                // file names of its own.
                const QString &extension = extensions[(i + t * 3) % extensions.size()];
                if (!ImageWriter::SaveToFile(picture, out(QStringLiteral("t%1.").arg(t) + extension)).ok)
                    ++failures;
            }
        });
    }
    // Joined before the first check, because a failed check returns at once and destroying a
    // thread that is not joined ends the program.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    for (int t = 0; t < 4; ++t) {
        for (const QString &extension : extensions) {
            // Whole files are compared, not pixels, so these formats must give the same bytes each
            // time they are written.
            QVERIFY2(readTestFile(out(QStringLiteral("t%1.").arg(t) + extension)) == readTestFile(out("alone." + extension)),
                     qPrintable(QStringLiteral("thread %1, %2").arg(t).arg(extension)));
        }
    }
}



// Runs with a QCoreApplication, so no display is needed. Filling rectangles on a QImage works that
// way; drawing text would need a QGuiApplication.
QTEST_GUILESS_MAIN(TstImageWriter)
#include "tst_imagewriter.moc"
