/*
 * Plays a local video file through Qt Multimedia inside a widget supplied by the caller. Open()
 * builds a fresh player and waits in a local event loop until the file proves playable or fails,
 * so callers see a synchronous call. Frames go from the player to a private sink, which keeps the
 * latest for CurrentFrame() and passes it to the picture widget. All state sits in
 * FallbackPlayerPrivate, and its release() returns it to the closed state for Close(), the
 * destructor and each new Open(). While nothing is open, playback calls do nothing and times read
 * as 0.
 */
#include "platform/video/FallbackPlayer.h"

#include "platform/video/FallbackErrors.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

namespace {

// Longest wait for the media to load; a broken file or a stuck pipeline must not freeze the window.
constexpr int kOpenTimeoutMs = 5000;
// Once picture and size are known, how long to wait for a length some containers report late.
constexpr int kDurationGraceMs = 500;

// Makes a backend's message presentable: " could not load " becomes "Could not load.". An empty
// text stays empty, which fail() takes as the sign to use its default message.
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
    default: return QStringLiteral("The file could not be opened.");
    }
}

// Looks in the file's metadata first, then in that of the active video track. The result is an
// empty size if neither has a usable one, and the caller then tries the first frame.
QSize videoTrackResolution(const QMediaPlayer *player)
{
    const QSize fromMetaData = player->metaData().value(QMediaMetaData::Resolution).toSize();
    if (fromMetaData.isValid() && !fromMetaData.isEmpty())
        return fromMetaData;
    const QList<QMediaMetaData> tracks = player->videoTracks();
    const int active = player->activeVideoTrack();
    if (active >= 0 && active < tracks.size()) {
        const QSize fromTrack = tracks.at(active).value(QMediaMetaData::Resolution).toSize();
        if (fromTrack.isValid() && !fromTrack.isEmpty())
            return fromTrack;
    }
    return {};
}

} // namespace

// State behind FallbackPlayer. The player, sink and widget exist only between Open() and
// release(); fileName, display and the error survive a release.
class FallbackPlayerPrivate {
public:
    QString fileName;
    QPointer<QWidget> display;

    // Created by Open and released by Close, so nothing of a previous file survives.
    QMediaPlayer *player = nullptr;
    // Owned by the player and null when there is no audio device.
    QAudioOutput *audio = nullptr;
    // The player renders into this sink; frames are passed on to the picture widget from here, so
    // the player never holds on to a widget that its parent may destroy.
    QVideoSink *sink = nullptr;
    // Guarded, because the widget is a child of display and disappears with it.
    QPointer<QVideoWidget> widget;

    QVideoFrame lastFrame;
    QSize nativeSize{0, 0};
    QRect rect;
    bool rectSet = false;
    // Set only once Open() has succeeded, so calls that arrive while its event loop runs still
    // find the player closed.
    bool open = false;

    int error = FallbackError::None;
    QString errorMessage;

    // Records an error without releasing anything. An empty message is replaced by the default
    // text for the code.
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
            delete player; // also deletes the audio output
            player = nullptr;
            audio = nullptr;
        }
        // Goes after the player, which renders into it until deleted.
        if (sink) {
            QObject::disconnect(sink, nullptr, nullptr, nullptr);
            delete sink;
            sink = nullptr;
        }
        // Null if the display was destroyed in the meantime. Deletion is deferred, so the widget
        // is hidden at once.
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
        widget = nullptr;
        lastFrame = QVideoFrame();
        nativeSize = QSize(0, 0);
        rect = QRect();
        rectSet = false;
        open = false;
    }

    // Until a rectangle is set, the picture sits at the display's top left corner in its native
    // size.
    QRect currentRect() const { return rectSet ? rect : QRect(QPoint(0, 0), nativeSize); }
};

FallbackPlayer::FallbackPlayer(QObject *parent) : QObject(parent), d(std::make_unique<FallbackPlayerPrivate>()) {}

FallbackPlayer::~FallbackPlayer()
{
    d->release();
}

void FallbackPlayer::Close()
{
    d->release();
}

// Takes effect at the next Open(); a file already open keeps playing.
void FallbackPlayer::SetFileName(const QString &path)
{
    d->fileName = path;
}

QString FallbackPlayer::FileName() const
{
    return d->fileName;
}

// Moves the picture to another parent, or removes it when display is null. Without a picture
// widget the pointer is only remembered, since widgets are created in Open().
void FallbackPlayer::SetDisplay(QWidget *display)
{
    if (d->display == display)
        return;
    d->display = display;
    if (!d->widget)
        return;
    if (display) {
        d->widget->setParent(display);
        d->widget->setGeometry(d->currentRect());
        // setParent() hides a widget, so it has to be shown again.
        d->widget->show();
    } else {
        d->widget->hide();
        d->widget->deleteLater();
        d->widget = nullptr;
    }
}

// Returns true once the file is loaded, has video and its picture size is known. On false
// everything is released and Error() and ErrorMessage() tell why. A display rectangle set earlier
// is forgotten here, so SetDisplayRect() belongs after this call.
bool FallbackPlayer::Open()
{
    d->release();
    d->error = FallbackError::None;
    d->errorMessage.clear();

    if (d->fileName.isEmpty()) {
        d->fail(FallbackError::NoFileName);
        return false;
    }
    const QFileInfo info(d->fileName);
    if (!info.exists() || info.isDir()) {
        d->fail(FallbackError::FileNotFound);
        return false;
    }
    if (!info.isReadable()) {
        d->fail(FallbackError::AccessDenied);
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
    // Connected before decide is attached to the same signal. Slots run in the order of
    // connection, so lastFrame is already stored when decide looks for a picture size.
    connect(d->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (!frame.isValid())
            return;
        d->lastFrame = frame;
        if (d->widget)
            d->widget->videoSink()->setVideoFrame(frame);
    });

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer durationGrace;
    durationGrace.setSingleShot(true);
    bool timedOut = false;
    bool graceOver = false;
    bool done = false;
    bool success = false;

    // Examines the player's whole state afresh on each signal or timeout, so the order in which
    // the backend reports things does not matter. It either finishes or returns to wait for the
    // next event.
    const auto decide = [&] {
        // Signals may still arrive after the decision and must not change it.
        if (done)
            return;
        QMediaPlayer *player = d->player;
        const auto finish = [&](bool ok) {
            done = true;
            success = ok;
            loop.quit();
        };
        // Checked before the status, so that a specific error wins over the general format
        // failure.
        if (player->error() != QMediaPlayer::NoError) {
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
        if (d->nativeSize.isEmpty()) {
            d->nativeSize = videoTrackResolution(player);
            if (d->nativeSize.isEmpty() && d->lastFrame.isValid())
                d->nativeSize = d->lastFrame.size();
        }
        // Without a size there is nothing to show yet; only the deadline turns this into a
        // failure.
        if (d->nativeSize.isEmpty()) {
            if (timedOut) {
                d->fail(FallbackError::TimedOut);
                return finish(false);
            }
            return;
        }
        // A missing length is no failure. If none arrives within the grace period or by the
        // deadline, the file opens anyway and TrackLength() returns 0.
        if (player->duration() > 0 || graceOver || timedOut)
            return finish(true);
        // Started once, since restarting on each signal could put off the end of the wait.
        if (!durationGrace.isActive())
            durationGrace.start(kDurationGraceMs);
    };

    // The loop is the context object of these connections, so they end with it and the lambda
    // cannot run after its captured locals are gone.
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
    connect(&durationGrace, &QTimer::timeout, &loop, [&] {
        graceOver = true;
        decide();
    });

    d->player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    decide(); // a backend may have settled the status inside setSource
    // A quit() issued before exec() has no effect, so the loop must not be entered once the
    // decision is made.
    if (!done) {
        deadline.start(kOpenTimeoutMs);
        // The wait must not let the user start another open or close the window under us.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!success) {
        // Kept aside so that the reason for the failure outlasts the cleanup.
        const int error = d->error;
        const QString message = d->errorMessage;
        d->release();
        d->error = error;
        d->errorMessage = message;
        return false;
    }

    d->open = true;
    if (d->display) {
        d->widget = new QVideoWidget(d->display);
        // Like the original player, the picture fills whatever rectangle it is given.
        d->widget->setAspectRatioMode(Qt::IgnoreAspectRatio);
        // Mouse events go to the display underneath, as if the picture were painted on it.
        d->widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        d->widget->setGeometry(d->currentRect());
        // Frames that came during the wait had no widget to go to; without this the picture would
        // stay blank until the next one.
        if (d->lastFrame.isValid())
            d->widget->videoSink()->setVideoFrame(d->lastFrame);
        d->widget->show();
    }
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

// Length in milliseconds, or 0 when closed or when the backend does not know it.
qint64 FallbackPlayer::TrackLength() const
{
    return d->open ? std::max<qint64>(0, d->player->duration()) : 0;
}

QRect FallbackPlayer::DisplayRect() const
{
    return d->currentRect();
}

// Remembered even without a picture widget, and used if SetDisplay() later moves the picture.
void FallbackPlayer::SetDisplayRect(const QRect &rect)
{
    d->rect = rect;
    d->rectSet = true;
    if (d->widget)
        d->widget->setGeometry(rect);
}

void FallbackPlayer::Play()
{
    if (d->open)
        d->player->play();
}

void FallbackPlayer::Pause()
{
    if (d->open)
        d->player->pause();
}

void FallbackPlayer::Stop()
{
    // The original player's stop keeps the position, so Play continues from there; Qt's stop()
    // would rewind. A player that ran to the end is stopped already and stays where it is.
    if (d->open && d->player->playbackState() == QMediaPlayer::PlayingState)
        d->player->pause();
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
    // With a length of 10000, a request for 12000 goes to 10000 and one for -5 to 0. With an
    // unknown length only the lower limit holds; the inner max keeps the upper bound from falling
    // below 0, which std::clamp requires.
    d->player->setPosition(std::clamp<qint64>(ms, 0, length > 0 ? length : std::max<qint64>(0, ms)));
}

// Returns the latest frame delivered, or a null image when closed, before the first frame, or when
// the frame cannot be converted.
QImage FallbackPlayer::CurrentFrame() const
{
    if (!d->open || !d->lastFrame.isValid())
        return {};
    QImage image = d->lastFrame.toImage();
    if (image.isNull())
        return {};
    // Fixes the pixel layout at 24-bit RGB, whatever format the decoder delivers.
    return image.convertToFormat(QImage::Format_RGB888);
}
