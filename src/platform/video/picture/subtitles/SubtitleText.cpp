/*
 * Turns the raw bytes of a subtitle file into UTF-8. A byte order mark settles the encoding first;
 * without one the bytes must pass a strict UTF-8 check, and only those that fail it go to uchardet
 * for a guess. Convert does the work through iconv, except for unmarked UTF-8, which is taken as
 * it stands. The helpers share no state, and bad input costs single characters rather than the
 * whole file.
 */
#include "platform/video/picture/subtitles/SubtitleText.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

bool StartsWith(const QByteArray &bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

// Rebuilds each code point while checking it: C3 A9 gives 3 from the lead byte, then (3 << 6) |
// 0x29 = 0xE9. Empty input passes, so an empty file is reported as UTF-8 and not as a guess.
bool IsUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        unsigned int cp = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end fails the whole text: E2 82 leaves two bytes where the
        // lead byte needs two more after itself.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

QByteArray DropNul(QByteArray bytes)
{
    bytes.replace('\0', QByteArray());
    return bytes;
}

// Converts with iconv, replacing every byte the encoding does not allow by U+FFFD.
bool Convert(const QByteArray &bytes, const char *from, QByteArray &out)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1))
        return false;
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    out.clear();
    out.reserve(bytes.size() * 2);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[16384];
    while (inLeft > 0) {
        char *o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, qsizetype(o - buffer));
        if (r != size_t(-1))
            continue;
        // The buffer is full. Its contents are already appended and iconv has moved in and inLeft
        // forward, so the next round carries on with an empty buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut short at the end: one replacement, one byte on.
        out.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
    }
    return true;
}

QByteArray Guess(const QByteArray &bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector)
        return {};
    if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char *name = uchardet_get_charset(detector.get());
    return name ? QByteArray(name) : QByteArray();
}

} // namespace

SubtitleText DecodeSubtitleText(const QByteArray &bytes)
{
    SubtitleText text;
    // Marked UTF-8 still goes through Convert, since the mark says nothing about the bytes after
    // it and bad ones must be replaced. mid() keeps the mark itself out of the text.
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        text.encoding = QStringLiteral("UTF-8");
        Convert(bytes.mid(3), "UTF-8", text.utf8);
    } else if (StartsWith(bytes, {0xFF, 0xFE})) {
        text.encoding = QStringLiteral("UTF-16LE");
        Convert(bytes.mid(2), "UTF-16LE", text.utf8);
    } else if (StartsWith(bytes, {0xFE, 0xFF})) {
        text.encoding = QStringLiteral("UTF-16BE");
        Convert(bytes.mid(2), "UTF-16BE", text.utf8);
    } else if (IsUtf8(bytes)) {
        text.encoding = QStringLiteral("UTF-8");
        text.utf8 = bytes;
    } else {
        // Pure ASCII has already passed IsUtf8, so an "ASCII" answer cannot fit these bytes and is
        // treated as no guess.
        QByteArray name = Guess(bytes);
        // A guess iconv cannot use, or none at all: the most common 8-bit encoding of the West,
        // which maps every byte to something readable.
        if (name.isEmpty() || name == "ASCII" || !Convert(bytes, name.constData(), text.utf8)) {
            name = "WINDOWS-1252";
            Convert(bytes, name.constData(), text.utf8);
        }
        text.encoding = QString::fromLatin1(name);
        text.guessed = true;
    }
    // This has to follow the conversion: in UTF-16LE the letter A is 41 00, and dropping zero
    // bytes earlier would destroy the text.
    text.utf8 = DropNul(std::move(text.utf8));
    return text;
}
