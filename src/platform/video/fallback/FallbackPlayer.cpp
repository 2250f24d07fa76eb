#include "platform/video/fallback/FallbackPlayer.h"

#include "platform/files/FileNames.h"
#include "platform/video/fallback/FallbackErrors.h"
#include "platform/video/source/VideoFile.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace {

// Longest wait for the media to load; a broken file or a stuck pipeline must not freeze the window.
constexpr int kOpenTimeoutMs = 5000;
// Once the media is loaded, how long to wait for its first frame and for a length some
// containers report late; without them the open still succeeds when the picture size is known.
constexpr int kSettleMs = 1000;

QString sentence(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    if (!text.endsWith('.') && !text.endsWith('!') && !text.endsWith('?'))
        text += '.';
    return text;
}

QString defaultMessage(int code)
{
    switch (code) {
    case FallbackError::Resource: return QStringLiteral("The media file could not be opened.");
    case FallbackError::Format: return QStringLiteral("The file is not in a format that can be played.");
    case FallbackError::Network: return QStringLiteral("The media file could not be reached.");
    case FallbackError::AccessDenied: return QStringLiteral("The file cannot be read.");
    case FallbackError::NoFileName: return QStringLiteral("No file name was given.");
    case FallbackError::FileNotFound: return QStringLiteral("The file cannot be found.");
    case FallbackError::NoVideo: return QStringLiteral("The file holds no video picture.");
    case FallbackError::TimedOut: return QStringLiteral("The file could not be opened in time.");
    case FallbackError::NotAFile: return QStringLiteral("The name does not refer to an ordinary file.");
    case FallbackError::NameNotUtf8:
        return QStringLiteral("The media player cannot open a file whose name is not in UTF-8; rename the file.");
    default: return QStringLiteral("The file could not be opened.");
    }
}

// The size the picture is shown at: the track's resolution is that of the stored picture, which a
// phone stores turned and flags to be turned back.
QSize videoTrackResolution(const QMediaPlayer *player)
{
    const auto shown = [](const QMediaMetaData &data) {
        QSize size = data.value(QMediaMetaData::Resolution).toSize();
        // Degrees, or GStreamer's own text ("rotate-270", "flip-rotate-90").
        const QString orientation = data.value(QMediaMetaData::Orientation).toString();
        const int degrees = orientation.mid(orientation.lastIndexOf('-') + 1).toInt();
        if (qAbs(degrees) % 180 == 90)
            size.transpose();
        return size.isValid() && !size.isEmpty() ? size : QSize();
    };
    if (const QSize fromMetaData = shown(player->metaData()); !fromMetaData.isEmpty())
        return fromMetaData;
    const QList<QMediaMetaData> tracks = player->videoTracks();
    const int active = player->activeVideoTrack();
    if (active >= 0 && active < tracks.size())
        return shown(tracks.at(active));
    return {};
}

} // namespace

class FallbackPlayerPrivate {
public:
    QString fileName;
    QPointer<QWidget> display;

    // Created by Open and released by Close, so nothing of a previous file survives.
    QMediaPlayer *player = nullptr;
    QAudioOutput *audio = nullptr;
    // The player renders into this sink; frames are passed on to the picture widget from here, so
    // the player never holds on to a widget that its parent may destroy.
    QVideoSink *sink = nullptr;
    // Kept from one file to the next: setting up its drawing surface stalls the UI thread (for
    // most of a second with software OpenGL), which would cost the first frames of every file.
    QPointer<QVideoWidget> widget;
    bool cropping = false;  // the widget shows only part of the rectangle
    QSize placedIn;         // display size the widget was placed for

    QVideoFrame lastFrame;
    QSize nativeSize{0, 0};
    QRect rect;
    bool rectSet = false;
    bool open = false;

    int error = FallbackError::None;
    QString errorMessage;

    void fail(int code, const QString &message = {})
    {
        error = code;
        const QString text = sentence(message);
        errorMessage = text.isEmpty() ? defaultMessage(code) : text;
    }

    void release()
    {
        if (player) {
            // Disconnect first: stopping emits signals that must not reach a half-destroyed player.
            QObject::disconnect(player, nullptr, nullptr, nullptr);
            player->stop();
            // Qt 6.4's GStreamer player, deleted while its pipeline still holds the streams of a
            // damaged file, handles their removal after it freed the memory it needs for that;
            // an empty source takes the pipeline down while the player is whole.
            player->setSource(QUrl());
            delete player; // also deletes the audio output
            player = nullptr;
            audio = nullptr;
        }
        if (sink) {
            QObject::disconnect(sink, nullptr, nullptr, nullptr);
            delete sink;
            sink = nullptr;
        }
        if (widget) {
            widget->hide();
            // No frame of this file may flash up when the widget shows the next one.
            widget->videoSink()->setVideoFrame(QVideoFrame());
        }
        lastFrame = QVideoFrame();
        nativeSize = QSize(0, 0);
        rect = QRect();
        rectSet = false;
        cropping = false;
        open = false;
    }

    QRect currentRect() const { return rectSet ? rect : QRect(QPoint(0, 0), nativeSize); }

    // Puts the picture widget over the part of the display rectangle that lies inside the
    // display. A zoomed picture can be far larger than the display (the zoom has no upper bound);
    // a widget that size would need a drawing surface of gigabytes, and X11 aborts on windows
    // over 32767 pixels. So the widget never leaves the display and, when the rectangle sticks
    // out, shows the matching part of the frame, scaled here.
    void placePicture()
    {
        if (!display || !open)
            return;
        if (!widget) {
            widget = new QVideoWidget(display);
            // The picture fills whatever rectangle it is given; the zoom and Fit rectangles keep its shape.
            widget->setAspectRatioMode(Qt::IgnoreAspectRatio);
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        placedIn = display->size();
        const QRect target = currentRect();
        // QRect would turn a negative size (a negative zoom) around; there is nothing to show.
        const QRect shown = target.isValid() ? target.intersected(display->rect()) : QRect();
        if (shown.isEmpty()) {
            widget->hide();
            return;
        }
        cropping = shown != target;
        widget->setGeometry(shown);
        if (lastFrame.isValid())
            present(lastFrame);
        widget->show();
    }

    void present(const QVideoFrame &frame)
    {
        if (!widget || !open)
            return;
        if (!cropping) {
            widget->videoSink()->setVideoFrame(frame);
            return;
        }
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        const QRect target = currentRect();
        const QRect shown = widget->geometry();
        const double sx = double(image.width()) / target.width();
        const double sy = double(image.height()) / target.height();
        const QRectF source((shown.x() - target.x()) * sx, (shown.y() - target.y()) * sy, shown.width() * sx,
                            shown.height() * sy);
        QImage part(shown.size(), QImage::Format_RGBX8888);
        QPainter painter(&part);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(part.rect()), image, source);
        painter.end();

        QVideoFrame out(QVideoFrameFormat(part.size(), QVideoFrameFormat::Format_RGBX8888));
        if (!out.map(QVideoFrame::WriteOnly))
            return;
        for (int y = 0; y < part.height(); ++y)
            memcpy(out.bits(0) + qsizetype(y) * out.bytesPerLine(0), part.constScanLine(y), size_t(part.width()) * 4);
        out.unmap();
        widget->videoSink()->setVideoFrame(out);
    }
};

FallbackPlayer::FallbackPlayer(QObject *parent) : QObject(parent), d(std::make_unique<FallbackPlayerPrivate>()) {}

FallbackPlayer::~FallbackPlayer()
{
    d->release();
    delete d->widget;
}

void FallbackPlayer::Close()
{
    d->release();
}

void FallbackPlayer::SetFileName(const QString &path)
{
    d->fileName = path;
}

QString FallbackPlayer::FileName() const
{
    return d->fileName;
}

void FallbackPlayer::SetDisplay(QWidget *display)
{
    if (d->display == display)
        return;
    d->display = display;
    delete d->widget; // it belongs to the old display; the next picture is made for the new one
    d->placePicture();
}

bool FallbackPlayer::Open()
{
    d->release();
    d->error = FallbackError::None;
    d->errorMessage.clear();

    switch (CheckVideoFile(d->fileName)) {
    case VideoFileCheck::Ok:
        break;
    case VideoFileCheck::NoName:
        d->fail(FallbackError::NoFileName);
        return false;
    case VideoFileCheck::NotFound:
        d->fail(FallbackError::FileNotFound);
        return false;
    case VideoFileCheck::NotAFile:
        d->fail(FallbackError::NotAFile);
        return false;
    case VideoFileCheck::NotReadable:
        d->fail(FallbackError::AccessDenied);
        return false;
    }
    if (HasRawBytes(d->fileName)) {
        d->fail(FallbackError::NameNotUtf8);
        return false;
    }

    d->player = new QMediaPlayer(this);
    // Without an audio device a QAudioOutput is not only useless but unsafe: leave the sound out.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        d->audio = new QAudioOutput(d->player);
        d->player->setAudioOutput(d->audio);
    }
    d->sink = new QVideoSink(this);
    d->player->setVideoSink(d->sink);
    connect(d->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // At the end of the stream an empty frame comes; the picture keeps the last one, as it
        // stays on the screen.
        if (!frame.isValid())
            return;
        d->lastFrame = frame;
        if (d->display && d->display->size() != d->placedIn)
            d->placePicture();
        else
            d->present(frame);
    });

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer settle;
    settle.setSingleShot(true);
    bool timedOut = false;
    bool settled = false;
    bool pauseRequested = false;
    bool done = false;
    bool success = false;

    const auto decide = [&] {
        if (done)
            return;
        QMediaPlayer *player = d->player;
        const auto finish = [&](bool ok) {
            done = true;
            success = ok;
            loop.quit();
        };
        if (!player) { // closed from a timer while waiting
            d->fail(FallbackError::Resource);
            return finish(false);
        }
        if (player->error() != QMediaPlayer::NoError) {
            // Without an audio device nothing takes the sound, and a file of sound alone stops
            // with a stream error, sometimes before it reports itself loaded: it still holds no
            // picture, which is what the user needs to hear.
            if (player->hasAudio() && !player->hasVideo()) {
                d->fail(FallbackError::NoVideo);
                return finish(false);
            }
            d->fail(int(player->error()), player->errorString());
            return finish(false);
        }
        const QMediaPlayer::MediaStatus status = player->mediaStatus();
        if (status == QMediaPlayer::InvalidMedia) {
            d->fail(FallbackError::Format, player->errorString());
            return finish(false);
        }
        const bool loaded = status != QMediaPlayer::NoMedia && status != QMediaPlayer::LoadingMedia;
        if (!loaded) {
            if (timedOut) {
                d->fail(FallbackError::TimedOut);
                return finish(false);
            }
            return;
        }
        if (!player->hasVideo()) {
            d->fail(FallbackError::NoVideo);
            return finish(false);
        }
        if (!pauseRequested) {
            // Paused, the player decodes the first frame and shows it, as a freshly opened
            // device does; that frame is also what a snapshot takes before playing.
            pauseRequested = true;
            settle.start(kSettleMs);
            player->pause();
            if (done)
                return;
        }
        if (d->nativeSize.isEmpty()) {
            d->nativeSize = videoTrackResolution(player);
            if (d->nativeSize.isEmpty() && d->lastFrame.isValid()) {
                d->nativeSize = d->lastFrame.size();
                if (int(d->lastFrame.rotationAngle()) % 180 == 90)
                    d->nativeSize.transpose();
            }
        }
        if (d->nativeSize.isEmpty()) {
            if (timedOut) {
                d->fail(FallbackError::TimedOut);
                return finish(false);
            }
            return;
        }
        if ((d->lastFrame.isValid() && player->duration() > 0) || settled || timedOut)
            return finish(true);
    };

    connect(d->player, &QMediaPlayer::mediaStatusChanged, &loop, decide);
    connect(d->player, &QMediaPlayer::errorOccurred, &loop, decide);
    connect(d->player, &QMediaPlayer::hasVideoChanged, &loop, decide);
    connect(d->player, &QMediaPlayer::metaDataChanged, &loop, decide);
    connect(d->player, &QMediaPlayer::tracksChanged, &loop, decide);
    connect(d->player, &QMediaPlayer::durationChanged, &loop, decide);
    connect(d->sink, &QVideoSink::videoFrameChanged, &loop, decide);
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        decide();
    });
    connect(&settle, &QTimer::timeout, &loop, [&] {
        settled = true;
        decide();
    });

    d->player->setSource(QUrl::fromLocalFile(QFileInfo(d->fileName).absoluteFilePath()));
    decide(); // a backend may have settled the status inside setSource
    if (!done) {
        deadline.start(kOpenTimeoutMs);
        // The wait must not let the user start another open or close the window under us.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!success) {
        const int error = d->error;
        const QString message = d->errorMessage;
        d->release();
        d->error = error;
        d->errorMessage = message;
        return false;
    }
    d->open = true;
    d->placePicture();
    return true;
}

bool FallbackPlayer::IsOpen() const
{
    return d->open;
}

int FallbackPlayer::Error() const
{
    return d->error;
}

QString FallbackPlayer::ErrorMessage() const
{
    return d->errorMessage;
}

qint64 FallbackPlayer::TrackLength() const
{
    return d->open ? std::max<qint64>(0, d->player->duration()) : 0;
}

QRect FallbackPlayer::DisplayRect() const
{
    return d->currentRect();
}

void FallbackPlayer::SetDisplayRect(const QRect &rect)
{
    d->rect = rect;
    d->rectSet = true;
    d->placePicture();
}

void FallbackPlayer::Play()
{
    if (d->open)
        d->player->play();
}

void FallbackPlayer::Pause()
{
    // Only a playing player pauses: Qt's pause() after the end of the media would rewind to the
    // start; a player that ran to the end stays there.
    if (d->open && d->player->playbackState() == QMediaPlayer::PlayingState)
        d->player->pause();
}

void FallbackPlayer::Stop()
{
    // Stop keeps the position, so Play continues from there; Qt's stop()
    // would rewind.
    Pause();
}

qint64 FallbackPlayer::Position() const
{
    return d->open ? std::max<qint64>(0, d->player->position()) : 0;
}

void FallbackPlayer::SetPosition(qint64 ms)
{
    if (!d->open)
        return;
    const qint64 length = d->player->duration();
    d->player->setPosition(std::clamp<qint64>(ms, 0, length > 0 ? length : std::max<qint64>(0, ms)));
}

QImage FallbackPlayer::CurrentFrame() const
{
    if (!d->open || !d->lastFrame.isValid())
        return {};
    QImage image = d->lastFrame.toImage();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_RGB888);
}
