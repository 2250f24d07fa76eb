// Time of the per-frame reshaping and flips at 1080p and 4K (run by hand: the per-frame budget at
// 60 fps is 16.7 ms, shared with decoding and painting).
#include "settings/Settings.h"
#include "snapshot/FrameTransform.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const char *label, QSize size, int geometry, bool flipVert, bool flipHor)
{
    Settings.Geometry = geometry;
    Settings.GeomX = 3;
    Settings.GeomY = 2;
    Settings.FlipVert = flipVert;
    Settings.FlipHor = flipHor;
    QImage frame(size, QImage::Format_RGB888);
    frame.fill(Qt::darkCyan);
    QImage picture;
    FrameTransform::Apply(frame, picture); // the first frame allocates; the steady state does not
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        FrameTransform::Apply(frame, picture);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%-32s %5dx%-5d -> %5dx%-5d  median %.2f ms\n", label, size.width(), size.height(), picture.width(),
                picture.height(), medianMs(times));
}

} // namespace

int main()
{
    for (QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        run("as is, no flips (plain copy)", size, 0, false, false);
        run("4:3", size, 1, false, false);
        run("both flips", size, 0, true, true);
        run("3:2 and vertical flip", size, 4, true, false);
    }
    return 0;
}
