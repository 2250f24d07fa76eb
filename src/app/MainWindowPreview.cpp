// The preview over the timeline bar: while the pointer is over the bar's hit zone, a small
// picture of the video near the time under it floats above the pointer. It is decoded apart from
// playback and drawn in a window of its own, never on the bar.
#include "app/MainWindow.h"

#include "platform/controls/OpenDialog.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/PicturePopup.h"
#include "platform/video/preview/PreviewDecoder.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/PictureSettings.h"

#include <QApplication>
#include <algorithm>

namespace {

constexpr int kPreviewWidth = 160;
// The preview floats above the band the bar is drawn in (from y 10 down), so the tick labels
// near the pointer stay in sight.
constexpr int kBandTop = 10;

} // namespace

void TForm_Tessarine::buildTimelinePreview()
{
    // As many pixels as a scaled screen shows for the preview's width, so it stays sharp there.
    previewRatio_ = std::max<qreal>(1.0, qApp->devicePixelRatio());
    PreviewDecoder1 = new PreviewDecoder(int(kPreviewWidth * previewRatio_), this);
    // The keyframe shows first, labelled with its own time; the frame under the pointer follows.
    PreviewDecoder1->SetExactFrames(true);
    PreviewPopup1 = new PicturePopup(this);
    PreviewPopup1->setObjectName(QStringLiteral("PreviewPopup1"));
    PaintBox1->setMouseTracking(true);
    connect(PaintBox1, &PaintBox::MouseMove, this,
            [this](Qt::KeyboardModifiers, int x, int y) { PaintBox1MouseHover(x, y); });
    connect(PaintBox1, &PaintBox::MouseLeave, this, &TForm_Tessarine::PaintBox1MouseLeave);
    connect(PreviewDecoder1, &PreviewDecoder::Ready, this,
            [this](const QString &path, qint64, qint64 frameStart, const QImage &frame) {
                PreviewReady(path, frameStart, frame);
            });
}

void TForm_Tessarine::PaintBox1MouseHover(int x, int y)
{
    // Only the video graph's files are decoded here; the fallback player's are not.
    if (!VideoOpened || MediaPlayerMode || !InBarHitZone(x, y)) {
        PaintBox1MouseLeave();
        return;
    }
    previewAnchor_ = PaintBox1->mapToGlobal(QPoint(x, kBandTop));
    PreviewDecoder1->SetPictureOptions(CurrentPictureOptions());
    PreviewDecoder1->Request(OpenImageEnDialog1->FileName, qint64(BarPositionAt(x) * 10000000.0L));
}

void TForm_Tessarine::PaintBox1MouseLeave()
{
    PreviewDecoder1->Cancel();
    PreviewPopup1->hide();
}

void TForm_Tessarine::PreviewReady(const QString &path, qint64 frameStart, const QImage &frame)
{
    if (path != OpenImageEnDialog1->FileName)
        return;
    // Shaped and flipped like the view, so the preview looks like what a click will show. The
    // time is the picture's own: a keyframe shown before the frame under the pointer says so.
    QImage picture;
    FrameTransform::Apply(frame, picture, BarArea(frame.size()));
    picture.setDevicePixelRatio(previewRatio_);
    PreviewPopup1->ShowAbove(previewAnchor_, picture, FormatTime(qint32(frameStart / 10000000)));
}
