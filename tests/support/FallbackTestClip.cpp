/*
 * Reads a frame number out of a picture and waits for a player's position to stop changing.
 */
#include "FallbackTestClip.h"

#include "platform/video/fallback/FallbackPlayer.h"

#include <QtTest>

int fallbackClipFrame(const QImage &picture)
{
    if (picture.size() != QSize(640, 480))
        return -1;
    for (int n = 0; n < 15; ++n) {
        // This probes the square's centre: frame 2 covers x 120 to 159, sampled at 140.
        const QRgb pixel = picture.pixel(60 + 40 * n, 380);
        if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200)
            return n;
    }
    return -1;
}

qint64 restingPosition(const FallbackPlayer &player)
{
    qint64 last = player.Position();
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(50);
        const qint64 now = player.Position();
        if (now == last)
            return now;
        last = now;
    }
    return -1;
}
