/*
 * Opens a subtitle file through libavformat and finds its first subtitle stream. Text formats are
 * read whole, decoded to UTF-8 and served from memory through read and seek; a VobSub pair is
 * opened by path, as its data lies in two files. The callbacks hold a pointer to this object, so
 * it must not move while the context is open, and the abort flag must live as long. open returns
 * false on failure, and leaves error untouched when an allocation failed.
 */
#include "platform/video/picture/subtitles/SubtitleSourceFile.h"

#include "platform/video/picture/subtitles/SubtitleText.h"

#include "platform/files/FileNames.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The suffix fixes the demuxer, so libavformat does not have to guess from the content; null means
// the format is not accepted.
const char *FormatForSuffix(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == "srt")
        return "srt";
    if (s == "ass" || s == "ssa")
        return "ass";
    if (s == "vtt")
        return "webvtt";
    return nullptr;
}

// The .sub of a VobSub pair, named as libavformat looks for it.
QString SubOfIdx(const QString &idx)
{
    const QString suffix = QFileInfo(idx).suffix();
    // The dot stays in the left part: "Film.IDX" gives "Film.SUB", any other spelling a lower-case
    // "sub".
    return idx.left(idx.size() - suffix.size()) + (suffix == "IDX" ? "SUB" : "sub");
}

} // namespace

SubtitleSourceFile::~SubtitleSourceFile()
{
    // The context goes first, since its demuxer may still use io_.
    avformat_close_input(&fmt_);
    if (io_) {
        // libavformat may have replaced the buffer given to it, so the one to free is whatever io_
        // holds now.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

int SubtitleSourceFile::interrupt(void *opaque)
{
    const auto *self = static_cast<SubtitleSourceFile *>(opaque);
    return self->abort_ && self->abort_->load() ? 1 : 0;
}

int SubtitleSourceFile::read(void *opaque, uint8_t *buf, int size)
{
    auto *self = static_cast<SubtitleSourceFile *>(opaque);
    const qint64 left = self->text_.size() - self->pos_;
    // The end must be reported as AVERROR_EOF; a return of 0 does not mean end of file to
    // libavformat.
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<qint64>(left, size));
    memcpy(buf, self->text_.constData() + self->pos_, size_t(n));
    self->pos_ += n;
    return n;
}

int64_t SubtitleSourceFile::seek(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<SubtitleSourceFile *>(opaque);
    // A question about the total size, not a move: pos_ stays.
    if (whence == AVSEEK_SIZE)
        return self->text_.size();
    int64_t target = offset;
    // AVSEEK_FORCE may be combined with whence, so it is masked off; SEEK_SET leaves target as the
    // plain offset.
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
        target += self->pos_;
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
        target += self->text_.size();
    // The end itself is a valid target, and the next read there reports end of file. A refused
    // seek leaves pos_ where it was.
    if (target < 0 || target > self->text_.size())
        return -1;
    self->pos_ = target;
    return target;
}

bool SubtitleSourceFile::open(const QString &path, const std::atomic<bool> *abort, QString &error)
{
    abort_ = abort;
    const QFileInfo info(path); // for its suffix only: the file is reached by its bytes
    const QByteArray name = EncodeFileName(path);
    // Only a regular file: a pipe or a device would block the reader or never end.
    struct stat st {};
    if (stat(name.constData(), &st) != 0) {
        error = "The subtitle file does not exist:";
        return false;
    }
    if (!S_ISREG(st.st_mode) || access(name.constData(), R_OK) != 0) {
        error = "The subtitle file cannot be read:";
        return false;
    }
    fmt_ = avformat_alloc_context();
    if (!fmt_)
        return false;
    fmt_->interrupt_callback = {interrupt, this};

    if (info.suffix().compare("idx", Qt::CaseInsensitive) == 0) {
        struct stat subStat {};
        const QByteArray subName = EncodeFileName(SubOfIdx(path));
        if (stat(subName.constData(), &subStat) != 0 || !S_ISREG(subStat.st_mode) || access(subName.constData(), R_OK) != 0) {
            error = "The .sub file of this VobSub pair is missing:";
            // Nothing has been opened yet, so the context is only freed; the null pointer keeps
            // the destructor from touching it again.
            avformat_free_context(fmt_);
            fmt_ = nullptr;
            return false;
        }
        // A failed open frees fmt_ and sets it to null; after a failed stream probe it is still
        // open, and the destructor closes it.
        if (avformat_open_input(&fmt_, EncodeFileName(path).constData(), av_find_input_format("vobsub"), nullptr) < 0 ||
            avformat_find_stream_info(fmt_, nullptr) < 0) {
            error = "The subtitle file cannot be read:";
            return false;
        }
    } else {
        const char *formatName = FormatForSuffix(info.suffix());
        if (!formatName) {
            error = "This subtitle format cannot be read:";
            avformat_free_context(fmt_);
            fmt_ = nullptr;
            return false;
        }
        if (st.st_size > kMaxTextBytes) {
            error = "The subtitle file is too large:";
            avformat_free_context(fmt_);
            fmt_ = nullptr;
            return false;
        }
        std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(name.constData(), "rb"), fclose);
        QByteArray bytes;
        if (file) {
            // The extra byte shows a file that grew after stat: one that was exactly kMaxTextBytes
            // long then reads as kMaxTextBytes + 1 and is turned away below.
            bytes.resize(qsizetype(st.st_size) + 1);
            bytes.resize(qsizetype(fread(bytes.data(), 1, size_t(bytes.size()), file.get())));
        }
        if (!file || ferror(file.get())) {
            error = "The subtitle file cannot be read:";
            avformat_free_context(fmt_);
            fmt_ = nullptr;
            return false;
        }
        if (bytes.size() > kMaxTextBytes) {
            error = "The subtitle file is too large:";
            avformat_free_context(fmt_);
            fmt_ = nullptr;
            return false;
        }
        SubtitleText decoded = DecodeSubtitleText(bytes);
        if (decoded.guessed)
            guessed_ = decoded.encoding;
        // Must be in place before avformat_open_input, which already calls read.
        text_ = std::move(decoded.utf8);
        constexpr int kBuffer = 64 * 1024;
        auto *buffer = static_cast<unsigned char *>(av_malloc(kBuffer));
        io_ = buffer ? avio_alloc_context(buffer, kBuffer, 0, this, read, nullptr, seek) : nullptr;
        if (!io_) {
            // Without an io_ the buffer still has no other owner; av_free accepts null, for when
            // its own allocation failed.
            av_free(buffer);
            avformat_free_context(fmt_);
            fmt_ = nullptr;
            return false;
        }
        fmt_->pb = io_;
        // Tells libavformat that pb is the caller's, so closing the context leaves io_ for the
        // destructor to free, also when the open below fails.
        fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&fmt_, nullptr, av_find_input_format(formatName), nullptr) < 0) {
            error = "The subtitle file cannot be read:";
            return false;
        }
    }
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        if (fmt_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            stream_ = int(i);
            break;
        }
    if (stream_ < 0) {
        error = "There are no subtitle lines in";
        return false;
    }
    return true;
}
