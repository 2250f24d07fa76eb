// File | Contact sheet...: a sheet of the open video with its header, made off the UI thread
// (the dialog shows its progress and can cancel it), then saved and named as a snapshot is.
#include "app/MainWindow.h"

#include "cli/SheetHeader.h"
#include "lang/LangChanger.h"
#include "platform/controls/OpenDialog.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"
#include "snapshot/ContactSheetDialog.h"
#include "snapshot/PictureSettings.h"
#include "snapshot/SnapshotOutput.h"
#include "snapshot/SnapshotSource.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

void TForm_Tessarine::buildContactSheet()
{
    ContactSheet1 = new QAction(QStringLiteral("Contact sheet..."), this);
    ContactSheet1->setObjectName(QStringLiteral("ContactSheet1"));
    File1->insertAction(Quit1, ContactSheet1);
    connect(ContactSheet1, &QAction::triggered, this, &TForm_Tessarine::ContactSheetClick);
    connect(File1, &QMenu::aboutToShow, this,
            [this] { ContactSheet1->setEnabled(VideoOpened && !MediaPlayerMode && DShow->GraphCreated()); });
}

void TForm_Tessarine::ContactSheetClick()
{
    if (!VideoOpened || MediaPlayerMode || !DShow->GraphCreated())
        return;
    const auto translate = [this](const QString &text) { return LangChanger1->TranslateMessage(text); };
    const QString file = OpenImageEnDialog1->FileName;
    QImage sheet;
    {
        TFormContactSheet dialog(this);
        dialog.TranslateMessage = translate;
        TranslateWindow(&dialog);
        dialog.SetVideo(file, CurrentPictureOptions(), Settings.CropBars == 1 ? barArea_.in(barArea_.frame) : QRect());
        if (dialog.exec() != QDialog::Accepted)
            return;
        sheet = dialog.Sheet();
    }
    if (const auto facts = SheetHeader::Read(file, DShow->GetDuration()))
        sheet = SheetHeader::Add(sheet, SheetHeader::Lines(*facts, translate));
    QString target;
    if (Settings.SaveMode) {
        target = SnapshotOutput::ExecuteSaveDialog(this, Settings.Path, translate);
        if (target.isEmpty())
            return;
        Settings.Path = SnapshotOutput::FolderOf(target);
    } else if (!SnapshotOutput::FolderExists(Settings.Path)) {
        Settings.Path = Settings.DefaultPath;
    }
    // Named like a picture of the video's first frame; its pictures are 8-bit SDR, as the
    // fallback player's are, and its source record names no one frame.
    WritePicture(sheet, target, {QFileInfo(file).completeBaseName(), 0, 0, snapshotsOfVideo_ + 1},
                 SnapshotSource::Options(Settings.Quality, 2, 2, Settings.EmbedSource, file, 0, -1));
}
