// Keys the designed key handler leaves alone: "." and "," step one frame, Ctrl+C and Ctrl+Insert
// put the picture on the clipboard. They are window shortcuts, so a menu or popup that has the
// keys keeps them, and a spin edit keeps its own editing keys.
#include "app/MainWindow.h"

#include "lang/LangChanger.h"
#include "platform/video/playback/VideoGraph.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTimer>

void TForm_Tessarine::buildFrameKeys()
{
    auto shortcut = [this](const char *name, const QList<QKeySequence> &keys, auto handler) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    NextFrame1 = shortcut("NextFrame1", {QKeySequence(Qt::Key_Period)}, [this] { FrameKeyPressed(true); });
    PreviousFrame1 = shortcut("PreviousFrame1", {QKeySequence(Qt::Key_Comma)}, [this] { FrameKeyPressed(false); });
    repeatStep_ = new QTimer(this);
    repeatStep_->setSingleShot(true);
    repeatStep_->setInterval(0);
    connect(repeatStep_, &QTimer::timeout, this, [this] { StepOneFrame(repeatForward_); });
    CopyPicture1 = shortcut("CopyPicture1",
                            {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
                            [this] { CopyPictureClick(); });
}

void TForm_Tessarine::FrameKeyPressed(bool forward)
{
    // A step blocks this thread while it decodes, and the key repeats of a held key queue up
    // meanwhile. A press steps at once; its repeats only ask for one more step, taken when the
    // queue has been read, so every repeat that arrived during a step is merged into one, and
    // the release read in the same pass cancels it: stepping stops with the key.
    if (!frameKeyRepeat_) {
        repeatStep_->stop();
        StepOneFrame(forward);
        return;
    }
    repeatForward_ = forward;
    repeatStep_->start();
}

void TForm_Tessarine::FrameKeyReleased()
{
    repeatStep_->stop();
}

void TForm_Tessarine::StepOneFrame(bool forward)
{
    // Only the video graph knows its frames; the fallback player is not stepped rather than
    // moved to a frame it cannot promise.
    if (KeysBelongToMenus(QApplication::focusWidget()) || MediaPlayerMode)
        return;
    if (!DShow->GraphCreated()) {
        // After Stop or the end: the new graph first shows the frame at the position held,
        // the step goes on from there.
        if (!RebuildGraphPaused())
            return;
        DShow->SetPosition(qint64(PositionSec * 10000000.0L));
    }
    if (Playing())
        ButtonPlayPauseClick();
    DShow->StepFrame(forward);
    RefreshFrame();
    RefreshPosition();
}

void TForm_Tessarine::CopyPictureClick()
{
    if (KeysBelongToMenus(QApplication::focusWidget()))
        return;
    const QImage picture = PictureToSave();
    if (picture.isNull())
        return;
    QApplication::clipboard()->setImage(picture);
    ShowStatusReport("Copied to the clipboard");
}
