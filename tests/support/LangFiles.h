#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes lines as a language file: UTF-16 little-endian with mark, CR LF line ends.
void writeLangFile(const QString &path, const QStringList &lines);
// Writes raw bytes (for files in other encodings or no text at all).
void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);
// The file's lines, decoded from UTF-16 little-endian (mark skipped).
QStringList readLangFile(const QString &path);
