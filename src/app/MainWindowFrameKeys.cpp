// Keys the designed key handler leaves alone: "." and "," step one frame, Ctrl+C and Ctrl+Insert
// put the picture on the clipboard. They are window shortcuts, so a menu or popup that has the
// keys keeps them, and a spin edit keeps its own editing keys.
#include "app/MainWindow.h"

#include "lang/LangChanger.h"
#include "platform/video/playback/VideoGraph.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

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
    NextFrame1 = shortcut("NextFrame1", {QKeySequence(Qt::Key_Period)}, [this] { StepOneFrame(true); });
    PreviousFrame1 = shortcut("PreviousFrame1", {QKeySequence(Qt::Key_Comma)}, [this] { StepOneFrame(false); });
    CopyPicture1 = shortcut("CopyPicture1",
                            {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
                            [this] { CopyPictureClick(); });
}

void TForm_Tessarine::StepOneFrame(bool forward)
{
    // Only the video graph knows its frames; the fallback player is not stepped rather than
    // moved to a frame it cannot promise.
    if (KeysBelongToMenus(QApplication::focusWidget()) || MediaPlayerMode || !DShow->GraphCreated())
        return;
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
    ShowStatusReport(LangChanger1->TranslateMessage("Copied to the clipboard"));
}
