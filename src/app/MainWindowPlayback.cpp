// Opening and playing a video with either player; speed and zoom.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "lang/LangChanger.h"
#include "platform/controls/OpenDialog.h"
#include "platform/editing/ImageView.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/playback/VideoGraph.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The zoom spin edit has no bounds: keep picture sides far inside int's range so the sums
// below cannot overflow.
constexpr double kLargestSide = 1 << 24;

// A side of the fallback player's picture in widget pixels at a zoom: 100 % is one video pixel
// per device pixel, also on a scaled screen (ratio device pixels per widget pixel).
int scaledSide(int percent, int side, double ratio)
{
    return int(std::clamp(percent * double(side) * 0.01 / ratio, -kLargestSide, kLargestSide));
}

// Centred rectangle of a picture of width x height in a view, never starting left of or above it.
QRect centredRect(const QSize &view, int width, int height)
{
    return {std::max(0, (view.width() - width) / 2), std::max(0, (view.height() - height) / 2), width, height};
}

} // namespace

void TForm_Tessarine::ButtonOpenClick()
{
    DisconnectGraph();
    if (!OpenImageEnDialog1->Execute(this))
        return;
    QApplication::processEvents();
    const QString path = OpenImageEnDialog1->FileName;
    OpenVideo(path);
    SetCaptionForFile(path);
}

void TForm_Tessarine::OpenVideo(const QString &path)
{
    OpenImageEnDialog1->FileName = path;

    // Paint the whole old picture over, not only the part the size of the view: at a zoom below
    // 100 the picture is larger than the view, and no frame of the previous file may stay visible
    // (or be saved by SnapShot after a failed open).
    QImage &picture = ImageEnView1->Bitmap();
    if (!picture.isNull()) {
        QPainter painter(&picture);
        painter.setPen(QColor(128, 128, 128)); // clGray
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    }
    ImageEnView1->Update();

    MediaPlayer1->Close();
    MediaPlayerMode = false;
    ConnectGraph();
    // Whole seconds as DurationSec holds them; a header may claim more than that range (years).
    DurationSec = qint32(std::min<qint64>(DShow->GetDuration() / 10000000, INT32_MAX));
    // Clips under a second go to the fallback player; one it cannot open that the graph plays
    // (a single picture, some camera clips) is played by the graph after all.
    const bool graphPlays = DShow->GraphCreated() && DShow->GetDuration() > 0;
    if (DurationSec == 0) {
        DisconnectGraph();
        MediaPlayer1->SetFileName(path);
        MediaPlayer1->SetDisplay(ImageEnView1->viewport());
        if (MediaPlayer1->Open()) {
            // Halves go to the even number, as the nearest-integer rounding of the platform does.
            DurationSec = qint32(std::clamp(std::nearbyint(double(MediaPlayer1->TrackLength()) / 1000.0), 0.0,
                                            double(INT32_MAX)));
            const QRect native = MediaPlayer1->DisplayRect();
            VideoWidth = native.width();
            VideoHeight = native.height();
            const double ratio = ImageEnView1->viewport()->devicePixelRatioF();
            MediaPlayer1->SetDisplayRect(centredRect(ImageEnView1->viewport()->size(), scaledSide(100, VideoWidth, ratio),
                                                     scaledSide(100, VideoHeight, ratio)));
            MediaPlayerMode = true;
        } else if (graphPlays) {
            MediaPlayer1->Close();
            ConnectGraph();
        } else {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tessarine"),
                            LangChanger1->TranslateMessage("Error") + " " + QString::number(MediaPlayer1->Error())
                                + ": " + LangChanger1->TranslateMessage(MediaPlayer1->ErrorMessage()),
                            QMessageBox::Ok, this);
            box.exec();
            return;
        }
    }
    if (DurationSec == 0)
        DurationSec = 1;
    PositionSec = 0;
    Dragging = false;
    DrawTimeline();
    VideoOpened = true;
    SetPlayingState(true);
    TrackBarZoom->setValue(100);
    ImageEnView1->SetZoom(100);
    VideoChanged();
    StartSubtitles(path);
    if (MediaPlayerMode)
        MediaPlayer1->Play();
    else
        DShow->Run();
    Timer1->start();
}

void TForm_Tessarine::ConnectGraph()
{
    if (DShow->GraphCreated())
        return;
    const QString fileName = OpenImageEnDialog1->FileName;
    if (fileName.isEmpty())
        return;
    DShow->FileInput(fileName);
    DShow->EnableSampleGrabber(true);
    DShow->RenderAudio(true);
    DShow->Connect();
    RefreshPosition();
}

void TForm_Tessarine::DisconnectGraph()
{
    DShow->Disconnect();
}

void TForm_Tessarine::ButtonPlayPauseClick()
{
    if (Playing()) {
        if (MediaPlayerMode) {
            MediaPlayer1->Pause();
        } else {
            DShow->Pause();
            // The graph may have shown frames whose notices have not been handled yet, and a
            // paused graph's notices are not: the view shows the frame the graph stopped on, the
            // one SnapShot takes and a step goes on from.
            RefreshFrame();
            RefreshPosition();
        }
        SetPlayingState(false);
        return;
    }
    if (MediaPlayerMode) {
        MediaPlayer1->Play();
    } else {
        ConnectGraph();
        DShow->Run();
    }
    SetPlayingState(true);
}

void TForm_Tessarine::Stop1Click()
{
    if (MediaPlayerMode)
        MediaPlayer1->Stop();
    else
        DShow->Stop();
    DShow->Disconnect();
    ImageEnView1->Update();
    PositionSec = 0;
    SetPlayingState(false);
}

void TForm_Tessarine::ImageEnView1DShowEvent()
{
    if (!DShow->GraphCreated())
        return;
    int code = 0;
    while (DShow->GraphCreated() && DShow->GetEventCode(code)) {
        if (code == VideoGraph::EC_COMPLETE)
            Stop1Click();
    }
}

void TForm_Tessarine::TrackBarSpeedChange()
{
    DShow->SetRate(TrackBarSpeed->value() * 0.01);
}

void TForm_Tessarine::TrackBarZoomChange()
{
    if (!MediaPlayerMode) {
        // The spin edit shows whole percents; a fitted zoom that rounds to its value stays.
        if (int(std::lround(ImageEnView1->ZoomX())) != TrackBarZoom->value())
            ImageEnView1->SetZoom(TrackBarZoom->value());
        return;
    }
    const int value = TrackBarZoom->value();
    const double ratio = ImageEnView1->viewport()->devicePixelRatioF();
    const int width = scaledSide(value, VideoWidth, ratio);
    const int height = scaledSide(value, VideoHeight, ratio);
    MediaPlayer1->SetDisplayRect(centredRect(ImageEnView1->viewport()->size(), width, height));
}

void TForm_Tessarine::ButtonFitClick()
{
    if (!MediaPlayerMode) {
        ImageEnView1->Fit();
        TrackBarZoom->setValue(int(std::lround(ImageEnView1->ZoomX())));
        return;
    }
    const QSize view = ImageEnView1->viewport()->size();
    const float rw = float(double(VideoWidth) / view.width());
    const float rh = float(double(VideoHeight) / view.height());
    // The zoom counts device pixels, the view's size widget pixels.
    const double ratio = ImageEnView1->viewport()->devicePixelRatioF();
    int width = 0;
    int height = 0;
    if (rw > rh) {
        width = view.width();
        height = int(VideoHeight / double(rw));
        TrackBarZoom->setValue(int(std::lround(100.0 * ratio / rw)));
    } else {
        width = int(VideoWidth / double(rh));
        height = view.height();
        TrackBarZoom->setValue(int(std::lround(100.0 * ratio / rh)));
    }
    MediaPlayer1->SetDisplayRect(centredRect(view, width, height));
}

void TForm_Tessarine::ImageEnView1ViewChange()
{
    TrackBarZoom->setValue(int(std::lround(ImageEnView1->ZoomX())));
}
