#pragma once
// A subtitle file opened for libavformat: a text file is read whole, converted to UTF-8 and
// demuxed from memory; a VobSub .idx is demuxed from disk with the .sub beside it.
#include <QByteArray>
#include <QString>

#include <atomic>

struct AVFormatContext;
struct AVIOContext;

class SubtitleSourceFile {
public:
    // Files larger than this are refused: a film's subtitles are well under a megabyte of text
    // (a VobSub .sub holds pictures and may be far larger; it is read from disk as it goes).
    static constexpr qint64 kMaxTextBytes = 64ll * 1024 * 1024;

    SubtitleSourceFile() = default;
    ~SubtitleSourceFile();
    SubtitleSourceFile(const SubtitleSourceFile &) = delete;
    SubtitleSourceFile &operator=(const SubtitleSourceFile &) = delete;

    // False with error set (a message key; the file's name goes beside it) when the file cannot
    // be opened as subtitles. abort, when set, stops reading.
    bool open(const QString &path, const std::atomic<bool> *abort, QString &error);

    AVFormatContext *format() const { return fmt_; }
    int stream() const { return stream_; }
    QString guessedEncoding() const { return guessed_; }

private:
    static int read(void *opaque, uint8_t *buf, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);
    static int interrupt(void *opaque);

    QByteArray text_;
    qint64 pos_ = 0;
    QString guessed_;
    const std::atomic<bool> *abort_ = nullptr;
    AVFormatContext *fmt_ = nullptr;
    AVIOContext *io_ = nullptr;
    int stream_ = -1;
};
