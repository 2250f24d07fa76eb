#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Small file helpers shared by the test programs.

// Writes bytes to path, creating its folder; fails the running test when it cannot.
void writeTestFile(const QString &path, const QByteArray &bytes);
// The whole file, empty when it cannot be read.
QByteArray readTestFile(const QString &path);

// Runs the ffmpeg command line quietly; false (with a warning) when it fails.
bool runFfmpeg(const QStringList &args);

// The 640x480, 0.6 s clip of the fallback player's tests: blue with the top-left quarter red; a
// white 40x40 square at x = 40 + 40 * frame number, y = 360 tells which frame a picture is.
extern const char *const kFallbackClipGraph;
// The frame number a picture of that clip shows, -1 when no square is found.
int fallbackClipFrame(const QImage &picture);
