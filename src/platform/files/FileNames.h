#pragma once
#include <QByteArray>
#include <QString>

// File names as the system stores them are bytes, mostly UTF-8. A name that is not valid UTF-8
// (old archives, USB sticks written in Latin-1) must still reach the file it names, so such bytes
// travel inside a QString as the lone surrogates U+DC80..U+DCFF, one per byte (valid UTF-8 never
// yields a lone surrogate), and EncodeFileName gives the very same bytes back. Every place that
// hands a path to the system goes through EncodeFileName; every name read from the system or a
// drop comes through DecodeFileName.
QString DecodeFileName(const QByteArray &bytes);
QByteArray EncodeFileName(const QString &name);
// Whether name holds bytes that are not UTF-8, which only byte-taking interfaces can carry.
bool HasRawBytes(const QString &name);
// The name as a person reads it: each byte that is not UTF-8 shows as the Latin-1 character.
QString DisplayFileName(const QString &name);
// name made absolute against the current folder, cleaned of "." and ".." (as QDir::cleanPath);
// unlike Qt's own, it reads a current folder whose name is not UTF-8 by its bytes.
QString AbsoluteFileName(const QString &name);
