#pragma once
// Maps HDR pictures (BT.2020 primaries, PQ or HLG transfer) to SDR BT.709 for display and
// snapshots: linearise, convert the primaries in linear light, compress the highlights with
// Hable's filmic curve, gamma-encode.
//
// Hable rather than BT.2390: it is the curve of ffmpeg's tonemap filter, the reference a snapshot
// is compared with, and it keeps mid-tones bright while rolling highlights off smoothly; BT.2390
// keeps more of the mid-tones unchanged and so looks darker and flatter beside it.
//
// The costly functions (the transfer functions and the output gamma) are lookup tables built once
// per configuration; what is left per pixel is a dozen multiplications and six table lookups.

#include <cstdint>
#include <vector>

struct AVFrame;

class ToneMapper {
public:
    enum class Transfer { PQ, HLG };

    struct Setup {
        Transfer transfer = Transfer::PQ;
        double peakNits = 1000; // the brightest light the content holds
        bool operator==(const Setup &) const = default;
    };

    // What a decoded frame needs: nothing for SDR transfers. The peak comes from the frame's
    // content light level (MaxCLL), else its mastering display's peak, else 1000 nits (the usual
    // mastering peak, and HLG's nominal display peak); kept within 100 .. 10 000 nits.
    static bool setupFor(const AVFrame *frame, Setup &setup);

    // Builds the tables for setup unless they are built for it already.
    void configure(const Setup &setup);

    // One row of R'G'B' (BT.2020), 0 .. 1 within the RGB cube; values beyond it (a colour the
    // YUV matrix puts outside) are taken as they come, up to 1.25.
    struct Planes {
        const float *r, *g, *b;
    };

    // Maps width pixels to 8-bit RGB (3 bytes a pixel) or to 16-bit RGBX (4 channels of 16 bits,
    // the fourth 0xffff: QImage::Format_RGBX64). configure must have been called. Const: several
    // threads may map rows of one picture at once.
    void mapRow(Planes in, uint8_t *out, int width) const;
    void mapRow(Planes in, uint16_t *out, int width) const;

    const Setup &setup() const { return setup_; }

private:
    template <typename Store> void mapPixels(Planes in, int width, Store store) const;

    bool configured_ = false;
    Setup setup_;
    std::vector<float> toLinear_; // a signal in steps of 1/16384 -> display light, 1 = 100 nits
    // Tables over a float's bits (exponent and the top of the mantissa): steps relative to the
    // value, so as fine in the shadows as in the highlights, and no sqrt or log to index them.
    std::vector<float> curveGain_;  // brightest channel -> the factor the curve gives the pixel
    std::vector<uint16_t> toGamma_; // linear light -> 16-bit BT.709 code
};
