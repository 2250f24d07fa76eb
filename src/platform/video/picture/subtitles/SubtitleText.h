#pragma once
#include <QByteArray>
#include <QString>

// The text of a subtitle file as UTF-8, whatever it was written in: UTF-8 (with or without a
// mark), UTF-16 with a mark, or a legacy 8-bit encoding guessed from its bytes (a CP1251 file is
// the common Russian case). Bytes that do not belong to the encoding become U+FFFD; NUL bytes are
// dropped, as no subtitle format gives them a meaning. Any thread.
struct SubtitleText {
    QByteArray utf8;
    QString encoding; // the encoding read, in the names iconv knows (UTF-8, UTF-16LE, WINDOWS-1251)
    bool guessed = false; // the encoding came from a guess over the bytes, not from a mark or UTF-8 itself
};

SubtitleText DecodeSubtitleText(const QByteArray &bytes);
