// Frames in the view, the SnapShot command and its report, options and skin.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "lang/LangChanger.h"
#include "platform/controls/OpenDialog.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/imaging/ImageWriter.h"
#include "platform/shell/Shell.h"
#include "platform/skin/SkinData.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/OptionsDialog.h"
#include "settings/Settings.h"
#include "snapshot/EditWindow.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/PictureSettings.h"
#include "snapshot/SnapshotOutput.h"
#include "snapshot/SnapshotSource.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

// The frame held by the graph at more than 8 bits, reshaped and flipped as the view's picture
// is, when the format of extension holds them, the options or the frame's HDR ask for them and
// the video has them; a null picture otherwise.
QImage DeepPicture(VideoGraph *graph, const QString &extension, const ImageWriter::ColourCoding &colour,
                   const TForm_Tessarine &window)
{
    if (!SnapshotSource::WantsDeepPicture(extension, Settings.HighBitDepth, colour))
        return {};
    QImage frame;
    if (!graph->GetDeepSample(frame))
        return {};
    QImage picture;
    const QRect area = window.BarArea(frame.size());
    FrameTransform::Apply(frame, picture, area);
    // The lines the 8-bit picture shows, drawn at 16 bits.
    if (Settings.SubtitlesInSnapshots)
        graph->GetSubtitles(picture.size(), FrameTransform::CurrentShape(area).cutSize(frame.size())).drawOnto(picture);
    return picture;
}

} // namespace

void TForm_Tessarine::ImageEnView1DShowNewFrame()
{
    QApplication::processEvents();
    if (!DShow->GraphCreated())
        return;
    if (DShow->State() != VideoGraph::gsRunning)
        return;
    if (DShow->GetDuration() == 0)
        return;
    RefreshPosition();
    RefreshFrame();
}

void TForm_Tessarine::RefreshFrame()
{
    // Read at every refresh like the geometry: a change in Options shows with the next frame.
    DShow->SetPictureOptions(CurrentPictureOptions());
    // Without a new frame the picture keeps the one it has, which already carries the transform.
    if (!DShow->GetSample(frameBuffer_))
        return;
    const VideoGraph::SampleCoding coding = DShow->GetSampleCoding();
    shownFrame_ = {DShow->GetFrameStart(), coding.primaries, coding.transfer, DShow->ClockOrigin()};
    QImage &picture = ImageEnView1->Bitmap();
    // Decided by the fetched frame's own size: a file may change its resolution mid-stream.
    const QSize frameSize = frameBuffer_.size();
    const QRect area = BarArea(frameSize);
    const PictureShape shape = FrameTransform::CurrentShape(area);
    DShow->SetSubtitleShape(shape);
    if (FrameTransform::ChangesFrame(frameSize, area))
        FrameTransform::Apply(frameBuffer_, picture, area);
    else
        std::swap(picture, frameBuffer_); // shown as it is; the old buffer takes the next frame
    // The lines go on after the reshaping and flips, at the picture's own size, so they are
    // never mirrored or stretched (the picture made ahead is shared: drawing copies it).
    const SubtitleOverlay lines = DShow->GetSubtitles(picture.size(), shape.cutSize(frameSize));
    lines.drawOnto(picture);
    subtitlesDrawn_ = !lines.isEmpty();
    ImageEnView1->Update();
    RefreshFrameInfo();
}

QImage TForm_Tessarine::PictureToSave() const
{
    if (!MediaPlayerMode && subtitlesDrawn_ && !Settings.SubtitlesInSnapshots) {
        // The frame shown without its lines, shaped as the view's picture is.
        QImage frame;
        if (!DShow->GetSample(frame))
            return ImageEnView1->Bitmap();
        QImage picture;
        FrameTransform::Apply(frame, picture, BarArea(frame.size()));
        return picture;
    }
    if (!MediaPlayerMode)
        return ImageEnView1->Bitmap();
    // The fallback player draws its picture itself; take the frame it shows and give it the
    // reshaping and flips a frame of the video graph gets.
    const QImage frame = MediaPlayer1->CurrentFrame();
    QImage picture;
    if (!frame.isNull())
        FrameTransform::Apply(frame, picture, BarArea(frame.size()));
    return picture;
}

void TForm_Tessarine::ButtonSnapshotClick()
{
    if (!SnapshotOutput::FolderExists(Settings.Path))
        Settings.Path = Settings.DefaultPath;

    if (PictureToSave().isNull()) {
        // A skin switch empties the view of an open video too; then a frame has to be shown again.
        ShowErrorBox(LangChanger1->TranslateMessage(
            VideoOpened ? "There is no picture to save. Play or step the video to show a frame."
                        : "There is no picture to save yet. Open a video first."));
        return;
    }

    const auto translate = [this](const QString &text) { return LangChanger1->TranslateMessage(text); };
    QString target;
    if (Settings.SaveMode) {
        target = SnapshotOutput::ExecuteSaveDialog(this, Settings.Path, translate);
        if (target.isEmpty())
            return;
        Settings.Path = SnapshotOutput::FolderOf(target);
    }

    // The picture as it is now: in manual mode the video may have moved on while the dialog was open.
    QImage picture = PictureToSave();
    const bool named = !Settings.SaveMode && !Settings.NameTemplate.isEmpty();
    const SnapNameFields fields = named ? SnapshotNameFields() : SnapNameFields{};
    // What the file says of itself: the colour of the frame shown (the fallback player gives
    // sRGB pictures) and, unless switched off, where it came from.
    const ShownFrame shown = MediaPlayerMode ? ShownFrame{qint64(PositionSec * 1e7), 2, 2} : shownFrame_;
    const qint64 index = MediaPlayerMode ? -1 : FrameIndexOf(shown.start);
    const ImageWriter::WriteOptions options = SnapshotSource::Options(
        Settings.Quality, shown.primaries, shown.transfer, Settings.EmbedSource,
        VideoOpened ? OpenImageEnDialog1->FileName : QString(), index >= 0 ? (*frameStarts_)[size_t(index)] : shown.start,
        index);
    // The Edit window works on 8-bit pictures; without it the frame may keep its deeper samples,
    // taken again from the graph while it still holds the frame shown (a stopped video's graph
    // is gone, and the view keeps its last picture).
    if (!Settings.NeedEdit && !MediaPlayerMode && DShow->GraphCreated() && DShow->GetFrameStart() == shown.start) {
        const QString extension = Settings.SaveMode ? QFileInfo(target).suffix() : Settings.Extension;
        const QImage deep = DeepPicture(DShow, extension, options.colour, *this);
        if (!deep.isNull())
            picture = deep;
    }
    if (Settings.NeedEdit) {
        // The window works on its own copy: the main view's picture never changes.
        std::unique_ptr<TFormEdit> edit(new TFormEdit(this));
        TranslateWindow(edit.get());
        edit->TranslateWindow = [this](QWidget *window) { TranslateWindow(window); };
        edit->Assign(picture);
        if (edit->exec() != QDialog::Accepted)
            return;
        picture = edit->Picture();
    }
    WritePicture(picture, target, fields, options);
}

bool TForm_Tessarine::WritePicture(const QImage &picture, QString target, const SnapNameFields &fields,
                                   const ImageWriter::WriteOptions &options)
{
    const auto translate = [this](const QString &text) { return LangChanger1->TranslateMessage(text); };
    QString error;
    // Automatic mode takes its name only when the picture is written: another window writing
    // into the same folder at the same moment gets another number.
    if (Settings.SaveMode)
        target = SnapshotOutput::Write(picture, target, error, translate, options) ? target : QString();
    else if (!Settings.NameTemplate.isEmpty())
        target = SnapshotOutput::WriteNamed(picture, Settings.Path + SnapNames::Expand(Settings.NameTemplate, fields),
                                            Settings.Extension, error, translate, options);
    else
        target = SnapshotOutput::WriteNextAutomatic(picture, Settings.Path, Settings.SaveName, Settings.Extension,
                                                    error, translate, options);
    if (target.isEmpty()) {
        ShowErrorBox(error);
        return false;
    }
    ++snapshotsOfVideo_;
    ShowStatusReport("Screenshot is saved in", target);
    return true;
}

void TForm_Tessarine::ShowStatusReport(const char *message, const QString &detail)
{
    statusMessage_ = QString::fromUtf8(message);
    statusDetail_ = detail;
    TranslateStatusReport();
    FlashCount = 0;
    // A flash under way keeps its beat; it only runs five more toggles from here.
    if (!Timer2->isActive())
        Timer2->start();
}

void TForm_Tessarine::TranslateStatusReport()
{
    if (statusMessage_.isEmpty())
        return;
    const QString text = LangChanger1->TranslateMessage(statusMessage_);
    StatusBar1->setText(statusDetail_.isEmpty() ? text : text + " " + statusDetail_);
}

void TForm_Tessarine::Timer2Timer()
{
    const QColor face = StatusBar1->palette().color(QPalette::Button);
    const QColor highlight = StatusBar1->palette().color(QPalette::Light);
    if (FlashCount > 4) {
        Timer2->stop();
        StatusBar1->SetColor(face);
        return;
    }
    StatusBar1->SetColor(StatusBar1->Color() == face ? highlight : face);
    ++FlashCount;
    StatusBar1->repaint();
}

void TForm_Tessarine::OpenOutputfolder1Click()
{
    if (!SnapshotOutput::FolderExists(Settings.Path))
        return;
    Shell::OpenFolder(Settings.Path);
}

void TForm_Tessarine::ButtonOptionsClick()
{
    const qint32 cropBars = Settings.CropBars;
    {
        // OK has stored the values by the time exec() returns and Cancel stored nothing, so the
        // result needs no look.
        std::unique_ptr<TFormOptions> dialog(new TFormOptions(this));
        dialog->TranslateMessage = [this](const QString &text) { return LangChanger1->TranslateMessage(text); };
        TranslateWindow(dialog.get());
        if (dialog->exec() == QDialog::Accepted && !MediaPlayerMode && DShow->GraphCreated()) {
            // The frame held is made again with the new options and shapes, so the view and the
            // next SnapShot show them at once, not from the next frame on.
            RefreshFrame();
        }
    }
    ApplySkinSetting();
    SyncCropBars();
    if (Settings.CropBars != cropBars && !MediaPlayerMode && DShow->GraphCreated())
        RefreshFrame();
}

void TForm_Tessarine::ApplySkinSetting()
{
    SkinData1->SetActive(Settings.UseSkin);
    if (Settings.UseSkin) {
        SkinData1->SetOptions(0);
        SkinData1SkinChanged();
    }
}

void TForm_Tessarine::SkinData1SkinChanged()
{
    ImageEnView1->Clear();
    ImageEnView1->SetBackground(Settings.UseSkin ? SkinData1->ButtonFaceColor()
                                                 : QApplication::palette().color(QPalette::Button));
    SkinData1->UpdateSkinControl(this);
    // The timeline is painted in the window's colour, which the skin has just changed.
    if (VideoOpened)
        DrawTimeline();
}
