// Moving through the video: the timeline bar, the step buttons and the keys.
#include "app/MainWindow.h"

#include "platform/video/FallbackPlayer.h"
#include "platform/video/VideoGraph.h"

#include <algorithm>

void TForm_Tessarine::SeekToPosition()
{
    MoveMarker();
    if (MediaPlayerMode) {
        MediaPlayer1->SetPosition(qint64(PositionSec * 1000.0L));
        MediaPlayer1->Play();
        RefreshPosition();
    } else if (DShow->GraphCreated()) {
        DShow->SetPosition(qint64(PositionSec * 10000000.0L));
        RefreshFrame();
        RefreshPosition();
    }
}

void TForm_Tessarine::ButtonRight1Click()
{
    PositionSec = float(PositionSec + 0.1L);
    SeekToPosition();
}

void TForm_Tessarine::ButtonRight2Click()
{
    PositionSec = float(PositionSec + 1.0L);
    SeekToPosition();
}

void TForm_Tessarine::ButtonLeft1Click()
{
    PositionSec = float(PositionSec - 0.1L);
    SeekToPosition();
}

void TForm_Tessarine::ButtonLeft2Click()
{
    PositionSec = float(PositionSec - 1.0L);
    SeekToPosition();
}

void TForm_Tessarine::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    const int step = std::min(ChooseTickInterval() / 5, 60);
    switch (key) {
    case Qt::Key_Left:
        PositionSec = PositionSec - step;
        if (PositionSec < 0)
            PositionSec = 0;
        SeekToPosition();
        break;
    case Qt::Key_Right:
        PositionSec = PositionSec + step;
        if (PositionSec > DurationSec)
            PositionSec = DurationSec;
        SeekToPosition();
        break;
    case Qt::Key_Space:
        ButtonPlayPauseClick();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ButtonSnapshotClick();
        break;
    default:
        break;
    }
}

namespace {
// The hit zone of the bar around the axis.
bool inHitZone(const TForm_Tessarine &w, int x, int y)
{
    const int W = w.OuterWidth();
    return !(x < w.BarMargin - 5 || x > W - w.BarMargin + 5 || y < w.BarAxisY - 2 * w.MarkerHalf
             || y > w.BarAxisY + 4 * w.MarkerHalf);
}


// Seeks to the time under x on the bar (clamped to the axis).
void seekToBarX(TForm_Tessarine &w, int x)
{
    const int W = w.OuterWidth();
    x = std::clamp(x, w.BarMargin, std::max(w.BarMargin, W - w.BarMargin));
    const int span = W - 2 * w.BarMargin;
    // In 64 bits: a damaged header can claim a duration whose product with x leaves int's range.
    w.PositionSec = span == 0 ? 0.0f : float((long double)(qint64(x - w.BarMargin) * w.DurationSec) / span);
    w.SeekToPosition();
}
} // namespace

void TForm_Tessarine::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::RightButton || !inHitZone(*this, x, y))
        return;
    seekToBarX(*this, x);
    Dragging = true;
}

void TForm_Tessarine::PaintBox1MouseMove(Qt::KeyboardModifiers, int x, int y)
{
    if (!Dragging)
        return;
    if (!inHitZone(*this, x, y)) {
        Dragging = false;
        return;
    }
    seekToBarX(*this, x);
}

void TForm_Tessarine::PaintBox1MouseUp()
{
    Dragging = false;
}
