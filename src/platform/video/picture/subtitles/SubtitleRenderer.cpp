/*
 * Turns a clock time into the overlay for one picture size. The constructor loads a text track's
 * fonts, header and events into a libass state of its own; a bitmap track skips this and is drawn
 * straight from the track's list of lines. render takes the lock and sends the call down one of
 * the two paths, and each keeps its last overlay to hand out again while nothing changes.
 */
#include "platform/video/picture/subtitles/SubtitleRenderer.h"

#include "platform/video/picture/subtitles/SubtitleTrackData.h"

extern "C" {
#include <ass/ass.h>
}

#include <algorithm>
#include <cmath>

// The libass objects and the cache, guarded by the renderer's mutex. frameSize holds the picture
// size on the text path but the natural size on the bitmap path; one renderer only ever takes one
// path, so the two uses do not mix.
struct SubtitleRendererPrivate {
    ASS_Library *library = nullptr;
    ASS_Renderer *renderer = nullptr;
    ASS_Track *track = nullptr;
    QSize frameSize;
    // The last overlay, given again while the lines and the size stay the same.
    SubtitleOverlay last;
    // An empty overlay is a valid result, so it cannot itself mark an unfilled cache.
    bool haveLast = false;
    ptrdiff_t lastLine = -1;

    ~SubtitleRendererPrivate()
    {
        // The track and the renderer were made from the library, so they go before it. Any of the
        // three may be null when the constructor returned early.
        if (track)
            ass_free_track(track);
        if (renderer)
            ass_renderer_done(renderer);
        if (library)
            ass_library_done(library);
    }
};

namespace {

void Quiet(int, const char *, va_list, void *) {}

// libass gives each line as layers of 8-bit coverage in one colour (RGBA, A the transparency).
SubtitleOverlay::Piece PieceOf(const ASS_Image *img)
{
    QImage image(img->w, img->h, QImage::Format_ARGB32_Premultiplied);
    const unsigned r = (img->color >> 24) & 0xFF;
    const unsigned g = (img->color >> 16) & 0xFF;
    const unsigned b = (img->color >> 8) & 0xFF;
    const unsigned opacity = 255 - (img->color & 0xFF);
    for (int y = 0; y < img->h; ++y) {
        // Rows lie stride bytes apart, but only w of them are read: libass does not promise
        // padding after the last row.
        const unsigned char *src = img->bitmap + size_t(y) * img->stride;
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < img->w; ++x) {
            // Coverage 128 at opacity 191 gives a = 96; a red of 200 is then stored premultiplied
            // as 75.
            const unsigned a = (src[x] * opacity + 127) / 255;
            dst[x] = qRgba((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
        }
    }
    return {QPoint(img->dst_x, img->dst_y), image};
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    // Plain division rounds toward zero: -1 / 10000 would be 0, while this gives -1, the
    // millisecond that holds the time.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

SubtitleRenderer::SubtitleRenderer(std::shared_ptr<const SubtitleTrack> track)
    : track_(std::move(track)), d(std::make_unique<SubtitleRendererPrivate>())
{
    if (!track_ || track_->bitmap())
        return;
    const SubtitleTrackData &data = track_->data();
    d->library = ass_library_init();
    if (!d->library)
        return;
    ass_set_message_cb(d->library, Quiet, nullptr);
    ass_set_extract_fonts(d->library, 1);
    for (const SubtitleTrackData::Font &font : data.fonts) {
        QByteArray name = font.name;
        ass_add_font(d->library, name.data(), font.data.constData(), int(font.data.size()));
    }
    d->renderer = ass_renderer_init(d->library);
    d->track = ass_new_track(d->library);
    if (!d->renderer || !d->track)
        return;
    ass_set_fonts(d->renderer, nullptr, nullptr, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    QByteArray header = data.header;
    // The header defines the styles that the event chunks refer to, so it must go in before them.
    if (!header.isEmpty())
        ass_process_codec_private(d->track, header.data(), int(header.size()));
    for (const SubtitleTrackData::Event &event : data.events) {
        QByteArray chunk = event.chunk;
        ass_process_chunk(d->track, chunk.data(), int(chunk.size()), event.startMs, event.durationMs);
    }
}

SubtitleRenderer::~SubtitleRenderer() = default;

SubtitleOverlay SubtitleRenderer::render(qint64 clock, QSize picture, QSize natural)
{
    std::lock_guard lock(m_);
    if (!track_ || picture.isEmpty())
        return {};
    if (track_->bitmap())
        return renderBitmap(clock, picture, natural.isEmpty() ? picture : natural);
    return renderText(clock, picture);
}

SubtitleOverlay SubtitleRenderer::renderText(qint64 clock, QSize picture)
{
    if (!d->renderer || !d->track)
        return {};
    if (picture != d->frameSize) {
        ass_set_frame_size(d->renderer, picture.width(), picture.height());
        ass_set_storage_size(d->renderer, picture.width(), picture.height());
        d->frameSize = picture;
        // An overlay drawn for the old size must not be given again, whatever libass reports in
        // changed.
        d->haveLast = false;
    }
    int changed = 0;
    // libass shows the events with Start <= now < Start + Duration, in whole milliseconds: the
    // frame's start rounded down, so a frame a hair before a line's start does not show it.
    const ASS_Image *img = ass_render_frame(d->renderer, d->track, FloorDiv(clock, 10000), &changed);
    // changed is relative to the previous ass_render_frame call on this renderer, whose result is
    // what last holds.
    if (d->haveLast && changed == 0)
        return d->last;
    SubtitleOverlay overlay;
    overlay.canvas = picture;
    // The image list belongs to libass and lasts only until a later render, so PieceOf copies the
    // pixels.
    for (; img; img = img->next)
        if (img->w > 0 && img->h > 0)
            overlay.pieces.push_back(PieceOf(img));
    d->last = overlay;
    d->haveLast = true;
    return overlay;
}

SubtitleOverlay SubtitleRenderer::renderBitmap(qint64 clock, QSize picture, QSize natural)
{
    const SubtitleTrackData &data = track_->data();
    const auto &lines = data.lines;
    // Needs lines sorted by start. With starts 0, 50 and 90 and clock 60, after points at the
    // third line and index is 1, the latest line already started.
    const auto after = std::upper_bound(lines.begin(), lines.end(), clock,
                                        [](qint64 t, const SubtitleLine &line) { return t < line.start; });
    ptrdiff_t index = after - lines.begin() - 1;
    // The end is exclusive: at clock == end nothing shows.
    if (index >= 0 && clock >= lines[size_t(index)].end)
        index = -1;
    if (d->haveLast && index == d->lastLine && d->last.canvas == picture && d->frameSize == natural)
        return d->last;
    SubtitleOverlay overlay;
    overlay.canvas = picture;
    if (index >= 0 && !data.canvas.isEmpty()) {
        // Across, the canvas spans the picture; down, the pieces keep the scale of the unreshaped
        // frame and only their centres move with the reshaping.
        const double sx = double(picture.width()) / data.canvas.width();
        const double sy = double(natural.height()) / data.canvas.height();
        const double move = double(picture.height()) / data.canvas.height();
        // pictures runs parallel to lines: the same index gives the line's bitmaps.
        for (const SubtitleBitmap &piece : data.pictures[size_t(index)]) {
            // A narrow piece may round to 0 pixels, and scaling to that would give a null image.
            const int w = std::max(1, int(std::lround(piece.rect.width() * sx)));
            const int h = std::max(1, int(std::lround(piece.rect.height() * sy)));
            const int x = int(std::lround(piece.rect.x() * sx));
            const double centre = (piece.rect.y() + piece.rect.height() / 2.0) * move;
            // With canvas and natural height 1080 and picture height 540, a piece at y = 900, 100
            // high, keeps h = 100; its centre moves from 950 to 475, so y = 425. The inner max
            // keeps the upper bound from falling below 0 for a piece taller than the picture,
            // which std::clamp does not allow.
            const int y = std::clamp(int(std::lround(centre - h / 2.0)), 0, std::max(0, picture.height() - h));
            const QImage image = (w == piece.image.width() && h == piece.image.height())
                                     ? piece.image
                                     : piece.image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            overlay.pieces.push_back({QPoint(x, y), image});
        }
    }
    d->last = overlay;
    d->haveLast = true;
    d->lastLine = index;
    d->frameSize = natural;
    return overlay;
}
