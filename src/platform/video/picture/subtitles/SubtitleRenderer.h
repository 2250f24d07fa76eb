#pragma once
#include "platform/video/picture/subtitles/SubtitleOverlay.h"
#include "platform/video/picture/subtitles/SubtitleTrack.h"

#include <QSize>
#include <QtGlobal>

#include <memory>
#include <mutex>

struct SubtitleRendererPrivate;

// Draws the lines of one track for frames: text through libass (styles, positions, the video's
// attached fonts, fontconfig otherwise), bitmaps scaled from their canvas. Each renderer keeps
// its own libass state, so threads draw one track side by side, each with a renderer of its own.
class SubtitleRenderer {
public:
    explicit SubtitleRenderer(std::shared_ptr<const SubtitleTrack> track);
    ~SubtitleRenderer();
    SubtitleRenderer(const SubtitleRenderer &) = delete;
    SubtitleRenderer &operator=(const SubtitleRenderer &) = delete;

    // The lines whose interval holds clock (the start of the frame, 100-nanosecond units on the
    // video's clock), drawn for a picture of the size picture: the frame as it is shown, after
    // its reshaping. natural is the frame's size before the reshaping: bitmap lines keep the
    // shape they have on it, so they are moved with the picture but never stretched; empty means
    // picture. Blocks for the drawing (a few milliseconds, once per change of lines). Thread-safe;
    // calls on one renderer run one at a time.
    SubtitleOverlay render(qint64 clock, QSize picture, QSize natural = {});

    const std::shared_ptr<const SubtitleTrack> &track() const { return track_; }

private:
    SubtitleOverlay renderText(qint64 clock, QSize picture);
    SubtitleOverlay renderBitmap(qint64 clock, QSize picture, QSize natural);

    std::shared_ptr<const SubtitleTrack> track_;
    std::unique_ptr<SubtitleRendererPrivate> d;
    std::mutex m_;
};
