/*
 * Writes and reads language files as UTF-16 with a byte order mark and CRLF line ends, on top of
 * two plain byte helpers.
 */
#include "LangFiles.h"

#include <QFile>
#include <QStringDecoder>

void writeLangFile(const QString &path, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + "\r\n";
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    writeBytes(path, bytes);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList readLangFile(const QString &path)
{
    QByteArray bytes = readBytes(path);
    if (bytes.startsWith("\xFF\xFE"))
        bytes.remove(0, 2);
    QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    // The writer ends the last line too; without this cut, split() would return an extra empty
    // line.
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split("\r\n");
}
