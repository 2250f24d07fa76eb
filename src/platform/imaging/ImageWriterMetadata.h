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

// Puts an APP1 XMP segment into a JPEG file after its SOI and JFIF APP0 markers. False, leaving
// the bytes alone, when they are no JPEG or the packet does not fit one segment (64 KiB).
bool InsertJpegXmp(QByteArray &jpeg, const QByteArray &xmp);

// Adds the XMP packet (tag 700) and, when not empty, Software (305) to the first image file
// directory of a TIFF file: a new directory with them is appended and the header pointed at it.
// False, leaving the bytes alone, when they are no TIFF this can read.
bool AddTiffTags(QByteArray &tiff, const QByteArray &xmp, const QString &software);

} // namespace ImageWriter::Metadata
