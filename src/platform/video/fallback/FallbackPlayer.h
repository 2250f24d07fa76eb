#pragma once
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

class QWidget;
class FallbackPlayerPrivate;

// The fallback media player: plays a file the video graph could not time through Qt Multimedia,
// drawing the picture itself into a child widget of Display. Positions are milliseconds.
// UI thread only. Never creates an audio output when the machine has no audio device.
class FallbackPlayer : public QObject {
    Q_OBJECT
public:
    explicit FallbackPlayer(QObject *parent = nullptr);
    ~FallbackPlayer() override;

    // Releases the open file and hides the picture; does nothing when nothing is open.
    void Close();
    void SetFileName(const QString &path);
    QString FileName() const;
    // The widget the picture is drawn into (as a child placed at DisplayRect).
    void SetDisplay(QWidget *display);

    // Opens FileName and waits (running the event loop, at most a few seconds) until the media
    // is loaded. Returns false when it cannot be opened, with Error and ErrorMessage set.
    bool Open();
    bool IsOpen() const;
    int Error() const;
    QString ErrorMessage() const;

    // Length of the media in milliseconds (0 when unknown).
    qint64 TrackLength() const;
    // Rectangle of the picture inside Display. Before it was set, it is the native picture size
    // at (0, 0).
    QRect DisplayRect() const;
    void SetDisplayRect(const QRect &rect);

    void Play();
    void Pause();
    void Stop();
    qint64 Position() const;
    void SetPosition(qint64 ms);

    // The frame the player shows now, as 24-bit RGB; a null image when none.
    QImage CurrentFrame() const;

private:
    std::unique_ptr<FallbackPlayerPrivate> d;
};
