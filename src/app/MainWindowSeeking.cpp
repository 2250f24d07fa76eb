// Moving through the video: the timeline bar, the step buttons and the keys.
#include "app/MainWindow.h"

#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/playback/VideoGraph.h"

#include <algorithm>

void TForm_Tessarine::SeekToPosition()
{
    MoveMarker();
    if (MediaPlayerMode) {
        MediaPlayer1->SetPosition(qint64(PositionSec * 1000.0L));
        MediaPlayer1->Play();
        RefreshPosition();
    } else if (RebuildGraphPaused()) {
        DShow->SetPosition(qint64(PositionSec * 10000000.0L));
        RefreshFrame();
        RefreshPosition();
    }
}

bool TForm_Tessarine::RebuildGraphPaused()
{
    if (DShow->GraphCreated())
        return true;
    // Stop and the end of the video tear the graph down; a seek or a step then builds it again,
    // as Play does, and leaves it paused where it was asked to go.
    if (!VideoOpened || MediaPlayerMode)
        return false;
    // Building reads the new graph's position back; the place asked for is the one held here.
    const float asked = PositionSec;
    ConnectGraph();
    PositionSec = asked;
    if (!DShow->GraphCreated())
        return false;
    DShow->Pause();
    SetPlayingState(false);
    return true;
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
    // On clips short enough for one-second ticks the fifth of an interval is 0 s, and the arrows
    // would not move at all: they move by a second there, still within the length. Before any
    // video there is no length to move in.
    int step = std::min(ChooseTickInterval() / 5, 60);
    if (step == 0 && VideoOpened)
        step = 1;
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

bool TForm_Tessarine::InBarHitZone(int x, int y) const
{
    const int W = OuterWidth();
    return !(x < BarMargin - 5 || x > W - BarMargin + 5 || y < BarAxisY - 2 * MarkerHalf
             || y > BarAxisY + 4 * MarkerHalf);
}

float TForm_Tessarine::BarPositionAt(int x) const
{
    const int W = OuterWidth();
    // The hit zone reaches 5 pixels past each end; those clicks count as the end itself. The inner
    // max keeps clamp's bounds ordered in a very narrow window.
    x = std::clamp(x, BarMargin, std::max(BarMargin, W - BarMargin));
    const int span = W - 2 * BarMargin;
    // In 64 bits: a damaged header can claim a duration whose product with x leaves int's range.
    return span == 0 ? 0.0f : float((long double)(qint64(x - BarMargin) * DurationSec) / span);
}

void TForm_Tessarine::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::RightButton || !InBarHitZone(x, y))
        return;
    PositionSec = BarPositionAt(x);
    SeekToPosition();
    Dragging = true;
}

void TForm_Tessarine::PaintBox1MouseMove(Qt::KeyboardModifiers, int x, int y)
{
    if (!Dragging)
        return;
    if (!InBarHitZone(x, y)) {
        // Coming back with the button still held does not resume the drag; that takes a new press.
        Dragging = false;
        return;
    }
    PositionSec = BarPositionAt(x);
    SeekToPosition();
}

void TForm_Tessarine::PaintBox1MouseUp()
{
    Dragging = false;
}
