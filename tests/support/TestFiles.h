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

// Runs an independent tool and gives what it printed (standard output, then standard error); ok
// (when given) tells whether it ran and exited with 0; a warning names a failure.
QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr);

// Runs the ffmpeg command line quietly; false (with a warning) when it fails.
bool runFfmpeg(const QStringList &args);

// The picture in the file as 8-bit RGB pixels, without the colour space its tags give (so it
// compares equal to the picture that was written); null when Qt cannot read it.
QImage readTestPixels(const QString &path);
// The same for a picture read otherwise.
QImage testPixels(const QImage &picture);
