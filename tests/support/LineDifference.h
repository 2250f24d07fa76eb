#pragma once
#include <QImage>
#include <QString>

// Comparing pictures with subtitle lines on them against ffmpeg's drawing of the same lines.

// Frame n of a video as ffmpeg decodes it, converted to RGB before the filters given (empty:
// none), as a QImage::Format_RGB888; null (with a warning) when ffmpeg fails. Written into dir.
QImage ffmpegFrame(const QString &video, int n, const QString &filters, const QString &dir);

// The mean difference per channel between ours and reference over the pixels where reference
// differs from clean (where its lines are), and how many such pixels there are.
struct LineDifference {
    double mean = 0;
    int pixels = 0;
    QString describe() const { return QString("mean difference %1 over %2 pixels of lines").arg(mean).arg(pixels); }
};
LineDifference differenceOnLines(const QImage &ours, const QImage &reference, const QImage &clean);
