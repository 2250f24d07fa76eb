#pragma once
#include "platform/imaging/ImageWriter.h"

#include <QString>

// What a snapshot's file says about itself beyond its pixels: the source record, the colour
// its samples are in, the quality, and whether it is taken at more than 8 bits. Shared by the
// window and tessarine-snap, so both write the same.
namespace SnapshotSource {

// The program as the source record names it: "Tessarine" and the four-part version.
QString ProgramText();

// The writing options of a snapshot: the quality (-1 for the writer's own), the colour coding
// (H.273 primaries and transfer as the video gives them after tone mapping) and, when embed is
// set, the source record of the video at videoPath (only its file name is kept) with the
// frame's own start (100-nanosecond units) and index (-1 when unknown, then left out).
ImageWriter::WriteOptions Options(int quality, int primaries, int transfer, bool embed, const QString &videoPath,
                                  qint64 frameTime, qint64 frameIndex);

// Whether a snapshot in the format of extension is taken from the decoded samples at more than
// 8 bits: when sixteenBits asks for it and the format holds it, and for an HDR frame kept HDR
// (colour PQ or HLG, so tone mapping is off) in AVIF and JPEG XL, which are made for it.
bool WantsDeepPicture(const QString &extension, bool sixteenBits, const ImageWriter::ColourCoding &colour);

} // namespace SnapshotSource
