#pragma once
// How decoded pictures are prepared before anybody sees them (the view, snapshots, the clipboard,
// the Edit window, the timeline preview, tessarine-snap). The frame chosen for a time never
// depends on these: they change only how that frame looks.

enum class DeinterlaceMode { Auto = 0, Always = 1, Never = 2 }; // Auto: only frames flagged interlaced
enum class ToneMapMode { Auto = 0, Never = 1 };                 // Auto: PQ and HLG frames to SDR BT.709

struct PictureOptions {
    DeinterlaceMode deinterlace = DeinterlaceMode::Auto;
    ToneMapMode toneMap = ToneMapMode::Auto;
    // The picture at its display shape: a sample aspect other than 1:1 widens it (or, below 1:1,
    // makes it taller), so no stored pixel is lost; rotation comes after.
    bool displayAspect = false;

    bool operator==(const PictureOptions &) const = default;
};
