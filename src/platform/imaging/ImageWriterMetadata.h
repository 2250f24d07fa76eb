#pragma once
#include "platform/imaging/ImageWriter.h"

#include <QByteArray>
#include <QString>

// The source record and the containers' own places for it, shared by the encoders. Pure
// functions on bytes; any thread.
namespace ImageWriter::Metadata {

// The source as an XMP packet (UTF-8): xmp:CreatorTool the program, dc:source the video's file
// name and, where known, tessarine:FrameTime (H:MM:SS.mmm) and tessarine:FrameIndex. Any text
// is escaped for XML, and characters XML cannot hold become U+FFFD, so no file name can change
// the packet's structure. A path is cut to its file name.
QByteArray XmpPacket(const PictureSource &source);

// The frame's time as H:MM:SS.mmm, from 100-nanosecond units (below 0 counts as 0).
QString TimeText(qint64 units);

// The sRGB ICC profile (Qt's), made once.
const QByteArray &SrgbProfile();

// Puts an APP2 ICC profile segment (when icc is not empty) and an APP1 XMP segment (when xmp is
// not empty) into a JPEG file after its SOI and JFIF APP0 markers. False, leaving the bytes
// alone, when they are no JPEG or either does not fit one segment (64 KiB).
bool InsertJpegSegments(QByteArray &jpeg, const QByteArray &icc, const QByteArray &xmp);

// Adds, each when not empty, Software (305), the XMP packet (700) and the ICC profile (34675) to
// the first image file directory of a TIFF file: a new directory with them is appended and the
// header pointed at it. False, leaving the bytes alone, when they are no TIFF this can read.
bool AddTiffTags(QByteArray &tiff, const QByteArray &xmp, const QString &software, const QByteArray &icc);

} // namespace ImageWriter::Metadata
