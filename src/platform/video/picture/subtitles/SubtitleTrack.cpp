/*
 * Loads one subtitle source completely into a SubtitleTrackData and then answers which line shows
 * at a given time. Load opens either a stream of the video or a separate file, collects the fonts
 * attached to the video, and hands the demuxer to Loader. Loader decodes packet by packet into
 * events (text) or pending pictures (bitmaps), and builds the sorted lines only once all packets
 * are in, because order and end times depend on the neighbours. lineAt relies on that order. An
 * Interrupter passed to libavformat lets long reads be ended from outside.
 */
#include "platform/video/picture/subtitles/SubtitleTrack.h"

#include "platform/video/picture/subtitles/SubtitleSourceFile.h"
#include "platform/video/picture/subtitles/SubtitleTrackData.h"

#include "platform/files/FileNames.h"
#include "platform/video/source/ProbeBudget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>

namespace {

// Longer lines are left out: nothing shown on a picture is this long, and libass would take
// minutes over a line of megabytes.
constexpr int kMaxLineBytes = 64 * 1024;

// libavformat polls the callback during blocking reads, and a result of 1 makes the read fail. The
// format context keeps only a pointer to this object, so it must outlive every context it is given
// to.
struct Interrupter {
    const std::atomic<bool> *abort = nullptr;
    ProbeBudget opening; // bounded while the file is opened
    static int callback(void *opaque)
    {
        const auto *self = static_cast<Interrupter *>(opaque);
        if (self->abort && self->abort->load())
            return 1;
        return self->opening.spent() ? 1 : 0;
    }
};

// avformat_close_input takes the address of the pointer and nulls it; here that is the local copy,
// which is enough because the unique_ptr drops its own.
struct FormatCloser {
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;

// The visible text of an ASS event line: after its eight fields, without override blocks and
// drawings, with its line breaks and hard spaces.
QString PlainText(const QByteArray &chunk)
{
    // Only the first eight commas separate fields; later ones belong to the text.
    // "0,0,Default,,0,0,0,,Hello, world" gives "Hello, world".
    int commas = 0;
    qsizetype i = 0;
    while (i < chunk.size() && commas < 8)
        if (chunk[i++] == ',')
            ++commas;
    const QString text = QString::fromUtf8(chunk.mid(i));
    QString plain;
    bool drawing = false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == '{') {
            // An opening brace without a closing one ends the text: the rest of the line is
            // dropped.
            const qsizetype close = text.indexOf('}', k);
            if (close < 0)
                break;
            // The digit check tells \p1 from tags such as \pos, and the last match in a block
            // wins. "{\p1}m 0 0{\p0}Hi" leaves only "Hi", as drawing stays set between blocks.
            const QString block = text.mid(k, close - k);
            // \p1 and above start a drawing, \p0 ends it.
            for (qsizetype p = block.indexOf("\\p"); p >= 0; p = block.indexOf("\\p", p + 2))
                if (p + 2 < block.size() && block[p + 2].isDigit())
                    drawing = block[p + 2] != '0';
            // The loop's own ++k then steps over the closing brace.
            k = close;
            continue;
        }
        if (drawing)
            continue;
        // A backslash before any other character is ordinary text and is kept.
        if (c == '\\' && k + 1 < text.size()) {
            const QChar n = text[k + 1];
            if (n == 'N' || n == 'n') {
                plain += '\n';
                ++k;
                continue;
            }
            if (n == 'h') {
                plain += ' ';
                ++k;
                continue;
            }
        }
        plain += c;
    }
    return plain.trimmed();
}

// Expands a paletted picture to 32-bit pixels. The caller must have checked that both data planes
// are set and the size is positive. The result is a full copy, so it stays valid after the
// decoder's subtitle is freed.
QImage BitmapPicture(const AVSubtitleRect *rect)
{
    QImage image(rect->w, rect->h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
    // All 256 entries exist and start as transparent, so a pixel whose index is at or above
    // nb_colors becomes transparent instead of reading past the palette.
    uint32_t premultiplied[256] = {};
    for (int i = 0; i < std::min(rect->nb_colors, 256); ++i)
        premultiplied[i] = qPremultiply(palette[i]);
    for (int y = 0; y < rect->h; ++y) {
        // Rows are linesize bytes apart, which may be more than the width.
        const uint8_t *src = rect->data[0] + size_t(y) * rect->linesize[0];
        auto *dst = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < rect->w; ++x)
            dst[x] = premultiplied[src[x]];
    }
    return image;
}

// Matroska keeps an attachment's contents in the stream's extradata, so one without extradata has
// nothing to offer. The codec id settles TTF and OTF; otherwise the declared MIME type must
// mention a font, in any letter case.
bool IsFontAttachment(const AVStream *st)
{
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_ATTACHMENT || !par->extradata || par->extradata_size <= 0)
        return false;
    if (par->codec_id == AV_CODEC_ID_TTF || par->codec_id == AV_CODEC_ID_OTF)
        return true;
    const AVDictionaryEntry *mime = av_dict_get(st->metadata, "mimetype", nullptr, 0);
    if (!mime)
        return false;
    const QByteArray type = QByteArray(mime->value).toLower();
    return type.contains("font") || type.contains("truetype") || type.contains("opentype");
}

// The fonts a Matroska file carries for its scripts; the video is opened for its header only.
void ReadFonts(const QString &video, SubtitleTrackData &data, Interrupter &interrupter)
{
    // Every failure here returns silently: missing fonts do not stop the track from loading.
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return;
    raw->interrupt_callback = {Interrupter::callback, &interrupter};
    // On failure avformat_open_input frees the context itself, so raw must not be closed again.
    // Only after success does FormatPtr take it over.
    if (avformat_open_input(&raw, EncodeFileName(video).constData(), nullptr, nullptr) < 0)
        return;
    FormatPtr fmt(raw);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *st = fmt->streams[i];
        if (!IsFontAttachment(st))
            continue;
        const AVDictionaryEntry *name = av_dict_get(st->metadata, "filename", nullptr, 0);
        // The bytes are copied, because the extradata goes away with fmt at the end of this
        // function.
        data.fonts.push_back({name ? QByteArray(name->value) : QByteArray("font"),
                              QByteArray(reinterpret_cast<const char *>(st->codecpar->extradata),
                                         st->codecpar->extradata_size)});
    }
}

class Loader {
public:
    Loader(SubtitleTrackData &data, const SubtitleCatalog &catalog) : data_(data), catalog_(catalog) {}

    // Reads every packet of stream into the track; offset (100 ns) moves the lines onto the
    // video's clock.
    bool read(AVFormatContext *fmt, int stream, qint64 offset, QString &error)
    {
        AVStream *st = fmt->streams[stream];
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            error = "This subtitle format cannot be read:";
            return false;
        }
        CodecPtr dec(avcodec_alloc_context3(codec));
        if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) {
            error = "This subtitle format cannot be read:";
            return false;
        }
        // Must be set before the decoder is opened and used: packet times are converted with it,
        // both by libavcodec and by the fallback in decode().
        dec->pkt_timebase = st->time_base;
        if (avcodec_open2(dec.get(), codec, nullptr) < 0) {
            error = "This subtitle format cannot be read:";
            return false;
        }
        const AVCodecDescriptor *desc = avcodec_descriptor_get(st->codecpar->codec_id);
        // Decided before the first packet, since decode() uses it to choose between events and
        // pictures.
        data_.bitmap = desc && (desc->props & AV_CODEC_PROP_BITMAP_SUB);
        if (!data_.bitmap && dec->subtitle_header)
            data_.header = QByteArray(reinterpret_cast<const char *>(dec->subtitle_header), dec->subtitle_header_size);
        // The demuxer may then drop the packets of the other streams early, which matters when a
        // whole video is read for one subtitle stream.
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            fmt->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        offset_ = offset;

        AVPacket *pkt = av_packet_alloc();
        if (!pkt)
            return false;
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream) {
                if (pkt->size > kMaxLineBytes)
                    ++data_.droppedLines;
                else
                    decode(dec.get(), pkt);
            }
            av_packet_unref(pkt);
        }
        // Such a decoder holds subtitles back and hands them out when given an empty packet, which
        // pkt is after its last unref. The loop stops at the first call that yields nothing, and
        // after 64 calls at the latest.
        if (codec->capabilities & AV_CODEC_CAP_DELAY) {
            for (int i = 0; i < 64; ++i)
                if (!decode(dec.get(), pkt))
                    break;
        }
        av_packet_free(&pkt);
        if (data_.bitmap)
            finishBitmaps(dec.get());
        else
            finishText();
        if (data_.lines.empty()) {
            error = "There are no subtitle lines in";
            return false;
        }
        return true;
    }

private:
    // Returns whether a subtitle came out.
    bool decode(AVCodecContext *dec, AVPacket *pkt)
    {
        AVSubtitle sub{};
        int got = 0;
        if (avcodec_decode_subtitle2(dec, &sub, &got, pkt) < 0 || !got)
            return false;
        // Both sources end up in microseconds: the decoder's own time is preferred, then the
        // packet's. A subtitle with neither cannot be placed and is skipped, though it still
        // counts as one that came out.
        const int64_t pts = sub.pts != AV_NOPTS_VALUE ? sub.pts
                            : pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, dec->pkt_timebase, AV_TIME_BASE_Q)
                                                         : AV_NOPTS_VALUE;
        if (pts != AV_NOPTS_VALUE) {
            if (data_.bitmap)
                addBitmaps(sub, pts);
            else
                addEvents(sub, pts);
        }
        // Frees the rectangles, so addEvents and addBitmaps must copy whatever they keep.
        avsubtitle_free(&sub);
        return true;
    }

    void addEvents(const AVSubtitle &sub, int64_t pts)
    {
        // As ffmpeg's subtitles filter times them: milliseconds, the start rounded to nearest.
        const qint64 startMs = av_rescale_q(pts, AV_TIME_BASE_Q, AVRational{1, 1000}) + offset_ / 10000;
        // Each rectangle becomes an event of its own with the shared start. With pts 1234567 and
        // an offset of 20000000, that start is 1235 + 2000 = 3235 ms.
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const char *ass = sub.rects[i]->ass;
            if (!ass)
                continue;
            const QByteArray chunk(ass);
            // Checked again after decoding, because the ASS event can be longer than the packet it
            // was made from.
            if (chunk.size() > kMaxLineBytes) {
                ++data_.droppedLines;
                continue;
            }
            data_.events.push_back({startMs, qint64(sub.end_display_time), chunk});
        }
    }

    void addBitmaps(const AVSubtitle &sub, int64_t pts)
    {
        Pending line;
        // pts is in microseconds and the display times are in milliseconds after it. With pts
        // 2000000 and a start of 500 the line begins at 20000000 + 5000000, which is 2.5 s in 100
        // ns units.
        line.start = pts * 10 + qint64(sub.start_display_time) * 10000 + offset_;
        // An end of zero or UINT32_MAX means the stream gave none; line.end then keeps its maximum
        // until finishBitmaps cuts it.
        if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
            line.end = pts * 10 + qint64(sub.end_display_time) * 10000 + offset_;
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect *rect = sub.rects[i];
            if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1])
                continue;
            SubtitleBitmap piece{QRect(rect->x, rect->y, rect->w, rect->h), BitmapPicture(rect)};
            if (!piece.image.isNull())
                line.pieces.push_back(std::move(piece));
        }
        line.order = pending_.size();
        pending_.push_back(std::move(line));
    }

    void finishText()
    {
        // A stable sort keeps events of one start in source order. The lines are made from the
        // sorted events, so both lists share their indexes.
        std::stable_sort(data_.events.begin(), data_.events.end(),
                         [](const auto &a, const auto &b) { return a.startMs < b.startMs; });
        for (const SubtitleTrackData::Event &e : data_.events)
            data_.lines.push_back({e.startMs * 10000, (e.startMs + e.durationMs) * 10000, PlainText(e.chunk)});
    }

    // A bitmap line lasts until its own end or until the next one starts, whichever comes first;
    // a subtitle without pictures only ends the one before it.
    void finishBitmaps(const AVCodecContext *dec)
    {
        // Sorting comes first because each end is cut at the start of the following entry. A
        // picture at 10 s without an end, followed by an empty entry at 12 s, becomes a line from
        // 10 s to 12 s.
        std::stable_sort(pending_.begin(), pending_.end(), [](const Pending &a, const Pending &b) {
            return a.start < b.start;
        });
        QRect bounds;
        for (size_t i = 0; i < pending_.size(); ++i) {
            Pending &line = pending_[i];
            if (i + 1 < pending_.size())
                line.end = std::min(line.end, pending_[i + 1].start);
            // Of two entries with the same start, the earlier one is cut to no length and dropped
            // here, so the later one wins.
            if (line.pieces.empty() || line.end <= line.start)
                continue;
            for (const SubtitleBitmap &piece : line.pieces)
                bounds |= piece.rect;
            // Lines and pictures grow together, one entry each, to keep their indexes equal.
            data_.lines.push_back({line.start, line.end, QString()});
            data_.pictures.push_back(std::move(line.pieces));
        }
        // The canvas the decoder read from the stream; else the video's own picture, which is
        // what DVD and DVB bitmaps are placed on.
        data_.canvas = QSize(dec->width, dec->height);
        if (data_.canvas.isEmpty())
            data_.canvas = catalog_.videoSize;
        // The last resort is the area the pieces cover. QRect::right() is the last column inside,
        // hence the + 1: a piece at x 100 with width 200 ends at 299 and needs a canvas 300 wide.
        if (data_.canvas.isEmpty())
            data_.canvas = QSize(bounds.right() + 1, bounds.bottom() + 1);
    }

    struct Pending {
        qint64 start = 0;
        qint64 end = std::numeric_limits<qint64>::max();
        size_t order = 0;
        std::vector<SubtitleBitmap> pieces;
    };
    SubtitleTrackData &data_;
    const SubtitleCatalog &catalog_;
    qint64 offset_ = 0;
    std::vector<Pending> pending_;
};

} // namespace

SubtitleTrack::SubtitleTrack() : data_(std::make_unique<SubtitleTrackData>()) {}
SubtitleTrack::~SubtitleTrack() = default;

bool SubtitleTrack::bitmap() const { return data_->bitmap; }
const std::vector<SubtitleLine> &SubtitleTrack::lines() const { return data_->lines; }
ptrdiff_t SubtitleTrack::lineAt(qint64 clock) const
{
    // Text times were stored as whole milliseconds, so the clock is rounded down to match:
    // 12345678 becomes 12340000. Division truncates towards zero, so negative clocks are shifted
    // by 9999 first, and -1 becomes -10000.
    const std::vector<SubtitleLine> &lines = data_->lines;
    // A bitmap line gives way to the next one even when its own end is later; text lines overlap.
    const qint64 now = bitmap() ? clock : (clock >= 0 ? clock / 10000 : (clock - 9999) / 10000) * 10000;
    // Everything before this position has started by now; the line at it, if there is one, starts
    // later.
    const auto after = std::upper_bound(lines.begin(), lines.end(), now,
                                        [](qint64 t, const SubtitleLine &line) { return t < line.start; });
    for (auto it = after; it != lines.begin();) {
        --it;
        if (now < it->end)
            return it - lines.begin();
        if (bitmap())
            break;
    }
    return -1;
}

QString SubtitleTrack::guessedEncoding() const { return data_->guessedEncoding; }
int SubtitleTrack::droppedLines() const { return data_->droppedLines; }

std::shared_ptr<const SubtitleTrack> SubtitleTrack::Load(const SubtitleCatalog &catalog, const SubtitleChoice &choice,
                                                         QString &error, QString &detail,
                                                         const std::atomic<bool> *abort)
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<SubtitleTrack> track(new SubtitleTrack);
    SubtitleTrackData &data = *track->data_;
    // Declared before any format context, so it is destroyed after them and their callback pointer
    // stays valid.
    Interrupter interrupter{abort};
    Loader loader(data, catalog);
    error.clear();
    detail.clear();

    if (choice.kind == SubtitleChoice::Kind::Stream) {
        detail = QString::number(choice.stream);
        // The five seconds cover opening and probing only. The budget is replaced before the
        // packets are read, since going through a whole video may take far longer.
        interrupter.opening = ProbeBudget(std::chrono::seconds(5));
        AVFormatContext *raw = avformat_alloc_context();
        if (!raw)
            return nullptr;
        raw->interrupt_callback = {Interrupter::callback, &interrupter};
        if (avformat_open_input(&raw, EncodeFileName(catalog.video).constData(), nullptr, nullptr) < 0) {
            error = "The subtitles cannot be read from";
            detail = catalog.video;
            return nullptr;
        }
        FormatPtr fmt(raw);
        // The index can be checked only once the streams are known, and it must name a subtitle
        // stream before Loader uses it.
        if (avformat_find_stream_info(fmt.get(), nullptr) < 0 || choice.stream < 0 ||
            choice.stream >= int(fmt->nb_streams) ||
            fmt->streams[choice.stream]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) {
            error = "The subtitles cannot be read from";
            detail = catalog.video;
            return nullptr;
        }
        interrupter.opening = ProbeBudget();
        ReadFonts(catalog.video, data, interrupter);
        // A stream of the video already runs on the video's clock, so its offset is zero; a
        // separate file, further down, is moved by the container's start.
        if (!loader.read(fmt.get(), choice.stream, 0, error)) {
            detail = catalog.video;
            return nullptr;
        }
        return track;
    }

    if (choice.kind != SubtitleChoice::Kind::File) {
        error = "No subtitles were chosen";
        return nullptr;
    }
    detail = choice.file;
    SubtitleSourceFile source;
    if (!source.open(choice.file, interrupter.abort, error))
        return nullptr;
    // Taken over here because source lives only until Load returns.
    data.guessedEncoding = source.guessedEncoding();
    ReadFonts(catalog.video, data, interrupter);
    if (!loader.read(source.format(), source.stream(), catalog.containerStart, error))
        return nullptr;
    return track;
}
