// The frame shown, on screen: its index in display order (as tessarine-snap's --frame counts,
// from the video's frame table, so exact on variable frame rates) and its own start to the
// millisecond, in the status bar's right end; "Go to frame...", which takes an index; and the
// same index and time for the names of snapshots.
#include "app/MainWindow.h"

#include "platform/shell/BackgroundJob.h"
#include "cli/SnapTime.h"
#include "lang/LangChanger.h"
#include "platform/controls/BusyCursor.h"
#include "platform/controls/OpenDialog.h"
#include "platform/controls/StatusPanel.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/picture/subtitles/SubtitleTrack.h"
#include "platform/video/playback/VideoGraph.h"
#include "platform/video/source/VideoFrameTimes.h"
#include "settings/GoToFrameDialog.h"
#include "settings/Settings.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

// While playing, the label changes at most this often (ms): ten times a second is readable and
// costs the player nothing.
constexpr int kPlayingInterval = 100;
// Room for "Frame 9999999  99:59:59.999  damaged in the file" in any of the languages.
constexpr int kLabelWidth = 460;
// Between the end of a report and the label's text.
constexpr int kLabelGap = 16;
// A frame start the graph reports is matched with the table's entry up to this far before it
// (half a millisecond, far below any frame's length): both come from the same timestamps, but
// may be rounded apart.
constexpr qint64 kStartSlack = 5000;

} // namespace

void TForm_Tessarine::buildFrameInfo()
{
    LabelFrame = new QLabel(client_);
    LabelFrame->setObjectName(QStringLiteral("LabelFrame"));
    LabelFrame->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frameInfoTimer_ = new QTimer(this);
    frameInfoTimer_->setSingleShot(true);
    frameInfoTimer_->setInterval(kPlayingInterval);
    connect(frameInfoTimer_, &QTimer::timeout, this, &TForm_Tessarine::RefreshFrameInfo);
    frameTable_ = std::make_unique<BackgroundJob>(this);

    GoToFrame1 = new QAction(QStringLiteral("Go to frame..."), this);
    GoToFrame1->setObjectName(QStringLiteral("GoToFrame1"));
    GoToFrame1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    GoToFrame1->setShortcutContext(Qt::WindowShortcut);
    GoToFrame1->setEnabled(false);
    Tools1->insertAction(OpenOutputfolder1, GoToFrame1);
    connect(GoToFrame1, &QAction::triggered, this, &TForm_Tessarine::GoToFrameClick);
}

void TForm_Tessarine::PlaceFrameInfo(const QRect &statusBar)
{
    LabelFrame->setFont(StatusBar1->font());
    LabelFrame->setGeometry(statusBar.adjusted(std::max(0, statusBar.width() - kLabelWidth), 1, -8, -1));
    LabelFrame->raise();
    KeepReportsOffTheLabel();
}

void TForm_Tessarine::KeepReportsOffTheLabel()
{
    // The panel's own text (a saved file's whole path, say) is cut where the label's begins.
    const QString text = LabelFrame->text();
    const int room = text.isEmpty() ? 0 : LabelFrame->fontMetrics().horizontalAdvance(text) + kLabelGap;
    const int right = StatusBar1->width() - LabelFrame->geometry().right() + room;
    StatusBar1->SetRightReserve(text.isEmpty() ? 0 : right);
}

void TForm_Tessarine::VideoChanged()
{
    SyncCropBars();
    snapshotsOfVideo_ = 0;
    frameStarts_.reset();
    GoToFrame1->setEnabled(false);
    RefreshFrameInfo();
    if (MediaPlayerMode || !DShow->GraphCreated())
        return;
    const QString file = OpenImageEnDialog1->FileName;
    // Read once per video by a reader of its own: a whole file's packets, seconds for a film.
    frameTable_->Start<std::optional<std::vector<qint64>>>(
        [file](const BackgroundJob::StopFlag &stop) { return ReadFrameStarts(file, &stop); },
        [this, file](std::optional<std::vector<qint64>> starts) {
            if (file != OpenImageEnDialog1->FileName || !starts || starts->empty())
                return;
            frameStarts_ = std::move(starts);
            GoToFrame1->setEnabled(true);
            RefreshFrameInfo();
        });
}

qint64 TForm_Tessarine::ShownFrameIndex() const
{
    if (!DShow->GraphCreated())
        return -1;
    return FrameIndexOf(DShow->GetFrameStart());
}

qint64 TForm_Tessarine::FrameIndexOf(qint64 start) const
{
    if (!frameStarts_ || start < 0)
        return -1;
    const std::vector<qint64> &starts = *frameStarts_;
    const auto after = std::upper_bound(starts.begin(), starts.end(), start + kStartSlack);
    return std::max<qint64>(0, qint64(after - starts.begin()) - 1);
}

void TForm_Tessarine::RefreshFrameInfo()
{
    if (!VideoOpened || MediaPlayerMode || !DShow->GraphCreated()) {
        LabelFrame->clear();
        KeepReportsOffTheLabel();
        return;
    }
    // While playing, a frame that comes too soon after the last one shown here is left to the
    // timer, which shows whichever frame is there by then.
    if (DShow->State() == VideoGraph::gsRunning && frameInfoClock_.isValid()
        && frameInfoClock_.elapsed() < kPlayingInterval) {
        if (!frameInfoTimer_->isActive())
            frameInfoTimer_->start();
        return;
    }
    frameInfoClock_.start();
    qint64 start = DShow->GetFrameStart();
    QString text;
    const qint64 index = ShownFrameIndex();
    if (index >= 0) {
        start = (*frameStarts_)[size_t(index)];
        text = LangChanger1->TranslateMessage("Frame") + ' ' + QString::number(index) + QStringLiteral("  ");
    }
    text += QString::fromStdString(SnapTime::FormatSnapTime(start));
    // A picture the decoder had to patch up (lost references, concealed errors) is no sound frame.
    if (DShow->FrameDamaged())
        text += QStringLiteral("  ") + LangChanger1->TranslateMessage("damaged in the file");
    LabelFrame->setText(text);
    KeepReportsOffTheLabel();
}

SnapNameFields TForm_Tessarine::SnapshotNameFields()
{
    SnapNameFields fields;
    fields.video = QFileInfo(OpenImageEnDialog1->FileName).completeBaseName();
    fields.n = snapshotsOfVideo_ + 1;
    if (MediaPlayerMode) {
        fields.time = qint64(MediaPlayer1->Position()) * 10'000;
        return fields;
    }
    // A name that needs the frame's index before the table has come in waits for it here.
    if (!frameStarts_ && SnapNames::TemplateNeedsFrameTimes(Settings.NameTemplate) && VideoOpened) {
        const BusyCursor busy;
        frameStarts_ = ReadFrameStarts(OpenImageEnDialog1->FileName);
        if (frameStarts_ && frameStarts_->empty())
            frameStarts_.reset();
        GoToFrame1->setEnabled(frameStarts_.has_value());
    }
    // The frame in the view, which after Stop or the end outlives the graph that gave it.
    fields.frame = FrameIndexOf(shownFrame_.start);
    fields.time = fields.frame >= 0 ? (*frameStarts_)[size_t(fields.frame)] : shownFrame_.start;
    // The line on the picture shown (drawn on the snapshot or not), numbered as tessarine-snap
    // numbers the lines of a track.
    if (subtitleTrack_ && shownFrame_.start >= 0) {
        const ptrdiff_t line = subtitleTrack_->lineAt(shownFrame_.start + shownFrame_.clockOrigin);
        fields.line = line >= 0 ? line + 1 : -1;
    }
    return fields;
}

void TForm_Tessarine::GoToFrameClick()
{
    if (!frameStarts_ || MediaPlayerMode || !VideoOpened)
        return;
    const std::vector<qint64> &starts = *frameStarts_;
    TFormGoToFrame dialog(this);
    TranslateWindow(&dialog);
    dialog.SetFrames(qint64(starts.size()), FrameIndexOf(shownFrame_.start));
    // After Stop or the end, going to a frame builds the graph again, as any other seek does.
    if (dialog.exec() != QDialog::Accepted || !frameStarts_ || !RebuildGraphPaused())
        return;
    const size_t n = size_t(std::clamp<qint64>(dialog.Frame(), 0, qint64(starts.size()) - 1));
    const qint64 end = n + 1 < starts.size() ? starts[n + 1] : DShow->GetDuration();
    // Paused there, as a frame step leaves it; aimed at the frame's middle, safe from rounding.
    if (Playing())
        ButtonPlayPauseClick();
    DShow->SetPositionExact(starts[n] + std::max<qint64>(0, end - starts[n] - 1) / 2);
    RefreshFrame();
    RefreshPosition();
}
