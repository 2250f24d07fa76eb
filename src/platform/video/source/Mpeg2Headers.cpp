#include "platform/video/source/Mpeg2Headers.h"

#include <cstring>

namespace {

constexpr uint8_t kPicture = 0x00;
constexpr uint8_t kLastSlice = 0xAF;
constexpr uint8_t kSequence = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kGop = 0xB8;
constexpr int kSequenceExtension = 1;
constexpr int kPictureCodingExtension = 8;

// The offset of the value byte of the first start code (00 00 01 xx) whose prefix lies at or
// after from; size when none.
int nextStartCode(const uint8_t *data, int size, int from)
{
    // Slices make up most of a picture: memchr skips them at memory speed.
    for (int i = from + 2; i + 1 < size;) {
        const void *one = std::memchr(data + i, 1, size_t(size - 1 - i));
        if (!one)
            return size;
        i = int(static_cast<const uint8_t *>(one) - data);
        if (data[i - 1] == 0 && data[i - 2] == 0)
            return i + 1;
        ++i;
    }
    return size;
}

} // namespace

Mpeg2Headers ReadMpeg2Headers(const uint8_t *data, int size)
{
    Mpeg2Headers h;
    char type = 0;
    int pictures = 0;
    int slices = 0;
    bool codingExtension = false;
    for (int at = nextStartCode(data, size, 0); at < size;) {
        const uint8_t code = data[at];
        const int body = at + 1;
        const int end = nextStartCode(data, size, body);
        // The next unit's start code begins three bytes before its value.
        const int bodyEnd = end < size ? end - 3 : size;
        const int length = bodyEnd - body;
        const uint8_t *b = data + body;
        if (code == kPicture) {
            ++pictures;
            if (length < 2)
                return {};
            switch ((b[1] >> 3) & 7) {
            case 1: type = 'I'; break;
            case 2: type = 'P'; break;
            case 3: type = 'B'; break;
            default: return {}; // D pictures, or garbage
            }
        } else if (code >= 0x01 && code <= kLastSlice) {
            // Slices belong to the picture before them.
            if (pictures == 0)
                return {};
            ++slices;
        } else if (code == kSequence) {
            if (pictures > 0 || length < 8)
                return {};
            h.sequence.append(reinterpret_cast<const char *>(data + at), size_t(length + 1));
        } else if (code == kExtension) {
            if (length < 1)
                return {};
            const int id = b[0] >> 4;
            if (id == kSequenceExtension) {
                if (pictures > 0 || length < 6)
                    return {};
                h.lowDelay = (b[5] >> 7) & 1;
                h.sequence.append(reinterpret_cast<const char *>(data + at), size_t(length + 1));
            } else if (id == kPictureCodingExtension) {
                if (pictures != 1 || codingExtension || length < 5)
                    return {};
                codingExtension = true;
                h.framePicture = (b[2] & 3) == 3;
                h.repeatFirstField = (b[3] >> 1) & 1;
            }
        } else if (code == kGop) {
            if (pictures > 0 || length < 4)
                return {};
            h.gop = true;
            h.closedGop = (b[3] >> 6) & 1;
            h.brokenLink = (b[3] >> 5) & 1;
        }
        at = end;
    }
    // MPEG-1 pictures (no coding extension) and packets of more or less than one picture are
    // not for this reader to judge.
    if (pictures != 1 || slices == 0 || !codingExtension)
        return {};
    h.type = type;
    return h;
}
