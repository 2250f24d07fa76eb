#include "platform/video/FallbackPlayer.h"

// Placeholder: a player that opens nothing.
class FallbackPlayerPrivate {
public:
    QString fileName;
    QRect rect;
};

FallbackPlayer::FallbackPlayer(QObject *parent) : QObject(parent), d(std::make_unique<FallbackPlayerPrivate>()) {}
FallbackPlayer::~FallbackPlayer() = default;
void FallbackPlayer::Close() {}
void FallbackPlayer::SetFileName(const QString &path) { d->fileName = path; }
QString FallbackPlayer::FileName() const { return d->fileName; }
void FallbackPlayer::SetDisplay(QWidget *) {}
bool FallbackPlayer::Open() { return false; }
bool FallbackPlayer::IsOpen() const { return false; }
int FallbackPlayer::Error() const { return 263; }
QString FallbackPlayer::ErrorMessage() const { return QStringLiteral("The specified device is not open or is not recognized."); }
qint64 FallbackPlayer::TrackLength() const { return 0; }
QRect FallbackPlayer::DisplayRect() const { return d->rect; }
void FallbackPlayer::SetDisplayRect(const QRect &rect) { d->rect = rect; }
void FallbackPlayer::Play() {}
void FallbackPlayer::Pause() {}
void FallbackPlayer::Stop() {}
qint64 FallbackPlayer::Position() const { return 0; }
void FallbackPlayer::SetPosition(qint64) {}
QImage FallbackPlayer::CurrentFrame() const { return {}; }
