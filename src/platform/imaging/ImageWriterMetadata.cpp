/*
 * Turns a picture's source record into metadata and splices it into finished JPEG and TIFF files
 * held in memory. XmpPacket builds the text, with TimeText for the frame's time and xmlText for
 * names; its result and SrgbProfile's have the form that InsertJpegSegments and AddTiffTags take.
 * Both of those build and check their additions beside the file and touch it in a last step, so a
 * false return leaves it as it was. The colour profile, built on first use, is the one thing kept
 * between calls.
 */
#include "platform/imaging/ImageWriterMetadata.h"

#include <QColorSpace>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ImageWriter::Metadata {

namespace {

// Our own properties have no home in the common schemas; they live in the program's namespace.
constexpr char kNamespace[] = "https://www.example.com/ns/tessarine/1.0/";

// Text for XML character data: markup characters escaped, and whatever XML 1.0 cannot carry
// (control characters, lone surrogates, U+FFFE and U+FFFF) replaced.
QByteArray xmlText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied whole here, since the range test below refuses surrogates; the
        // extra step of i passes over its low half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == 0x09 || u == 0x0a || u == 0x0d || (u >= 0x20 && u < 0xd800) || (u >= 0xe000 && u < 0xfffe);
        if (!allowed) {
            clean += QChar(0xfffd);
            continue;
        }
        switch (u) {
        case '&': clean += QLatin1String("&amp;"); break;
        case '<': clean += QLatin1String("&lt;"); break;
        case '>': clean += QLatin1String("&gt;"); break;
        case '"': clean += QLatin1String("&quot;"); break;
        default: clean += c;
        }
    }
    return clean.toUtf8();
}

} // namespace

QString TimeText(qint64 units)
{
    // Ten thousand units make a millisecond, and the remainder is cut off, not rounded.
    // 37,230,040,000 units are 3,723,004 ms, shown as 1:02:03.004. Hours are neither padded nor
    // wrapped at 24.
    const qint64 ms = std::max<qint64>(0, units) / 10'000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3'600'000)
        .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QByteArray XmpPacket(const PictureSource &source)
{
    QByteArray xmp;
    xmp += "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "    xmlns:tessarine=\"";
    xmp += kNamespace;
    xmp += "\">\n";
    if (!source.program.isEmpty())
        xmp += "   <xmp:CreatorTool>" + xmlText(source.program) + "</xmp:CreatorTool>\n";
    // Only the name: a folder may say more about the user than they mean to hand on.
    const QString name = QFileInfo(source.videoName).fileName();
    if (!name.isEmpty())
        xmp += "   <dc:source>" + xmlText(name) + "</dc:source>\n";
    // 0 is a real time, that of the first frame; a negative value leaves the element out. The
    // index below follows the same rule.
    if (source.frameTime >= 0)
        xmp += "   <tessarine:FrameTime>" + TimeText(source.frameTime).toLatin1() + "</tessarine:FrameTime>\n";
    if (source.frameIndex >= 0)
        xmp += "   <tessarine:FrameIndex>" + QByteArray::number(source.frameIndex) + "</tessarine:FrameIndex>\n";
    xmp += "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
    return xmp;
}

const QByteArray &SrgbProfile()
{
    // A function-local static is initialised once even when threads race to it, and the returned
    // reference stays valid between calls.
    static const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    return profile;
}

namespace {

// One APPn segment: marker, length, then the signature (with its NUL) and the payload.
QByteArray segment(uchar marker, const QByteArray &signature, const QByteArray &payload)
{
    // The length field counts its own two bytes but not the marker's two. For the profile it is 2
    // + 11 + 1 + 2 chunk bytes + the profile, so at most 65,519 bytes of profile fit.
    const qsizetype length = 2 + signature.size() + 1 + payload.size();
    QByteArray bytes;
    // An empty result means too long; a built segment has at least its marker, so callers can tell
    // the two apart.
    if (length > 0xffff)
        return bytes;
    bytes.reserve(length + 2);
    bytes += char(0xff);
    bytes += char(marker);
    bytes += char(length >> 8);
    bytes += char(length & 0xff);
    bytes += signature;
    bytes += '\0';
    bytes += payload;
    return bytes;
}

} // namespace

bool InsertJpegSegments(QByteArray &jpeg, const QByteArray &icc, const QByteArray &xmp)
{
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xff || uchar(jpeg[1]) != 0xd8)
        return false;
    // After the JFIF segment, which must come first.
    qsizetype at = 2;
    if (uchar(jpeg[2]) == 0xff && uchar(jpeg[3]) == 0xe0 && jpeg.size() >= 6) {
        // The APP0 length counts from its own position, offset 4: a length of 16 puts the
        // insertion point at 20. Without an APP0 it stays at 2, straight after SOI.
        at = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
        if (at > jpeg.size())
            return false;
    }
    // Both segments are made before the file is changed, so a second one that does not fit cannot
    // leave the first behind.
    QByteArray segments;
    if (!icc.isEmpty()) {
        // The profile as chunk 1 of 1.
        const QByteArray chunk = QByteArray("\x01\x01", 2) + icc;
        const QByteArray app2 = segment(0xe2, "ICC_PROFILE", chunk);
        if (app2.isEmpty())
            return false;
        segments += app2;
    }
    if (!xmp.isEmpty()) {
        const QByteArray app1 = segment(0xe1, "http://ns.adobe.com/xap/1.0/", xmp);
        if (app1.isEmpty())
            return false;
        segments += app1;
    }
    jpeg.insert(at, segments);
    return true;
}

namespace {

// Numbers in the file's own byte order. It holds a reference to the caller's array, so it sees
// bytes appended later; offsets are not checked here, callers must do so first.
class TiffBytes {
public:
    TiffBytes(QByteArray &bytes, bool little) : b_(bytes), little_(little) {}
    quint32 get(qsizetype at, int size) const
    {
        quint32 v = 0;
        for (int i = 0; i < size; ++i) {
            // Takes the most significant byte first: little-endian 2A 00 is read as 00, then 2A,
            // giving 42.
            const quint32 byte = uchar(b_[at + (little_ ? size - 1 - i : i)]);
            v = (v << 8) | byte;
        }
        return v;
    }
    void put(QByteArray &out, quint32 v, int size) const
    {
        for (int i = 0; i < size; ++i)
            out += char(v >> (8 * (little_ ? i : size - 1 - i)));
    }
    void set(qsizetype at, quint32 v, int size)
    {
        for (int i = 0; i < size; ++i)
            b_[at + i] = char(v >> (8 * (little_ ? i : size - 1 - i)));
    }

private:
    QByteArray &b_;
    bool little_;
};

// The tag is decoded for sorting alone. Raw stays in the file's byte order, and offsets in it
// remain right because existing data does not move.
struct Entry {
    quint16 tag;
    QByteArray raw; // the twelve bytes as they stand, or built for a new tag
};

} // namespace

bool AddTiffTags(QByteArray &tiff, const QByteArray &xmp, const QString &software, const QByteArray &icc)
{
    if (tiff.size() < 8 || tiff.size() > 0x7fff0000)
        return false;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return false;
    TiffBytes io(tiff, little);
    if (io.get(2, 2) != 42)
        return false;
    const qsizetype ifd = io.get(4, 4);
    if (ifd < 8 || ifd + 2 > tiff.size())
        return false;
    const quint32 count = io.get(ifd, 2);
    // A directory is a 2-byte count, 12 bytes an entry and a 4-byte link: 10 entries at offset 8
    // need a file of at least 134 bytes.
    if (ifd + 2 + qsizetype(count) * 12 + 4 > tiff.size())
        return false;

    const QByteArray softwareText = software.toUtf8() + '\0';
    std::vector<Entry> entries;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = ifd + 2 + qsizetype(i) * 12;
        const quint16 tag = quint16(io.get(at, 2));
        if (tag == 305 || tag == 700 || tag == 34675)
            continue; // replaced below
        entries.push_back({tag, tiff.mid(at, 12)});
    }
    // Carried over to the new directory, or the images after the first would be lost.
    const quint32 next = io.get(ifd + 2 + qsizetype(count) * 12, 4);

    // The values go after the file's end, each on a word boundary, then the new directory.
    QByteArray tail;
    // Builds one entry: tag, type, count, then the value or its offset. The count equals the byte
    // size because the three types used here are one byte wide.
    auto addValue = [&](quint16 tag, quint16 type, const QByteArray &value) {
        QByteArray raw;
        io.put(raw, tag, 2);
        io.put(raw, type, 2);
        io.put(raw, quint32(value.size()), 4);
        // Up to four bytes sit in the entry itself: "abc" with its NUL fits, "abcd" goes to the
        // tail.
        if (value.size() <= 4) {
            raw += value;
            raw.append(4 - value.size(), '\0');
        } else {
            if ((tiff.size() + tail.size()) % 2)
                tail += '\0';
            // The tail will follow the file directly, so this sum is the value's final offset; it
            // holds only while tiff keeps its size until the tail is appended.
            io.put(raw, quint32(tiff.size() + tail.size()), 4);
            tail += value;
        }
        entries.push_back({tag, raw});
    };
    if (!software.isEmpty())
        addValue(305, 2, softwareText); // ASCII
    if (!xmp.isEmpty())
        addValue(700, 1, xmp); // BYTE: the type TIFF readers expect of the XMP tag
    if (!icc.isEmpty())
        addValue(34675, 7, icc); // UNDEFINED
    // TIFF wants entries in ascending tag order, and the new ones were added at the end.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    if ((tiff.size() + tail.size()) % 2)
        tail += '\0';
    const qsizetype newIfd = tiff.size() + tail.size();
    // The last check, made before the file changes; the 6 is the entry count and the link.
    if (newIfd + 6 + qsizetype(entries.size()) * 12 > 0x7fffffff)
        return false;
    io.put(tail, quint32(entries.size()), 2);
    for (const Entry &e : entries)
        tail += e.raw;
    io.put(tail, next, 4);
    // Append first, then repoint the header at offset 4. The old directory's bytes remain, but the
    // header no longer leads to them.
    tiff += tail;
    io.set(4, quint32(newIfd), 4);
    return true;
}

} // namespace ImageWriter::Metadata
