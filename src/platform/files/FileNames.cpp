#include "platform/files/FileNames.h"

#include <QDir>
#include <QStringDecoder>

#include <climits>
#include <unistd.h>

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // bytes 0x80..0xFF go to U+DC80..U+DCFF

bool isEscape(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }

// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is none.
qsizetype validSequence(const QByteArray &bytes, qsizetype i)
{
    const auto b = [&bytes](qsizetype k) { return uchar(bytes.at(k)); };
    const uchar c = b(i);
    if (c < 0x80)
        return 1;
    qsizetype length = 0;
    uint lowest = 0;
    uint code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString DecodeFileName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = validSequence(bytes, i);
        if (length == 0) {
            name.append(QChar(char16_t(kEscapeBase + uchar(bytes.at(i)))));
            ++i;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + i, length));
        i += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(name).sliced(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscape(name.at(i)))
            continue;
        // A high surrogate before it makes it half of a real character, not an escape.
        if (i > 0 && name.at(i - 1).isHighSurrogate())
            continue;
        flush(i);
        bytes.append(char(name.at(i).unicode() - kEscapeBase));
        runStart = i + 1;
    }
    flush(name.size());
    return bytes;
}

bool HasRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscape(name.at(i)) && !(i > 0 && name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QString DisplayFileName(const QString &name)
{
    // Names that are not UTF-8 were mostly written in Latin-1 or its Windows variant: read that
    // way, "caf\xE9" shows as "café" rather than as a replacement mark.
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (isEscape(shown.at(i)) && !(i > 0 && shown.at(i - 1).isHighSurrogate()))
            shown[i] = QChar(char16_t(shown.at(i).unicode() - kEscapeBase));
    }
    return shown;
}

QString AbsoluteFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    QByteArray folder(PATH_MAX, '\0');
    if (!::getcwd(folder.data(), size_t(folder.size())))
        return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + name);
    folder.truncate(qstrlen(folder.constData()));
    return QDir::cleanPath(DecodeFileName(folder) + QLatin1Char('/') + name);
}
