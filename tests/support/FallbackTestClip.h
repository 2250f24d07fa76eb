#pragma once
#include <QImage>

class FallbackPlayer;

// The 640x480, 0.6 s clip of the fallback player's tests (fixtures fallback.avi and
// fallback-turned.mp4): blue with the top-left quarter red; a white 40x40 square at
// x = 40 + 40 * frame number, y = 360 tells which frame a picture is.
// The frame number a picture of that clip shows, -1 when no square is found.
int fallbackClipFrame(const QImage &picture);

// Where a paused or stopped player rests: its position once two readings in a row agree
// (-1 when it never settles within two seconds).
qint64 restingPosition(const FallbackPlayer &player);
