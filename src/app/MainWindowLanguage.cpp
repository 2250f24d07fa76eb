// The Language menu and the hidden template command.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "dialogs/DvdWindow.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/RecomWindow.h"
#include "lang/LangChanger.h"
#include "lang/LanguageMenu.h"
#include "platform/controls/OpenDialog.h"
#include "settings/GoToFrameDialog.h"
#include "settings/OptionsDialog.h"
#include "settings/SetPositionDialog.h"
#include "settings/Settings.h"
#include "snapshot/ContactSheetDialog.h"
#include "snapshot/EditWindow.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QImage>
#include <QMenu>

#include <functional>
#include <memory>

void TForm_Tessarine::BuildLanguageMenu()
{
    ImageListFlags = LanguageMenu::FlagImages();
    const QList<QAction *> items =
        LanguageMenu::Build(Language1, LanguageFolder(), Settings.Language, ImageListFlags);
    for (QAction *item : items)
        connect(item, &QAction::triggered, this, [this, item] { LanguageClick(item); });
}

void TForm_Tessarine::LanguageClick(QAction *item)
{
    Settings.Language = LanguageMenu::LanguageOf(item->text());
    TranslateWindow(this);
    LanguageMenu::Mark(Language1, Settings.Language);
    if (!VideoOpened) {
        FormShow();
        return;
    }
    // The show steps would reopen the command-line file from its start, losing the file opened
    // since and the place in it: a video that is open stays as it is, only its texts change.
    // The skin is not switched again either, which would empty the view.
    SetPlayingState(Playing());
    ButtonOpen->setIcon(ImageListBtns.at(2));
    ButtonOpenDVD->setIcon(ImageListBtns.at(3));
    SetCaptionForFile(OpenImageEnDialog1->FileName);
    LabelTime->setText(FormatTime(qint32(PositionSec)));
    TranslateStatusReport();
    RefreshFrameInfo();
}

void TForm_Tessarine::ButtonLangClick()
{
    const TSaveKindsProperties strings = TSaveKindProperties::skStringProperties;
    bool ok = LangChanger1->SaveProperties(this, strings);
    // The other windows as designed, untranslated, in the template's order: DVD notice, Edit,
    // Options, Recommendations, Set Position, Help, then the windows added since: Go to frame, Contact sheet (the
    // About window is left out).
    const std::function<QWidget *()> windows[] = {
        [this] { return new TFormDVD(this); },
        [this] { return new TFormEdit(this); },
        [this] { return new TFormOptions(this); },
        [this] { return new TFormRecom(this); },
        [this] { return new TFormSetPosition(this); },
        [this] { return new TFormHelp(this); },
        [this] { return new TFormGoToFrame(this); },
        [this] { return new TFormContactSheet(this); },
        // The Edit window's previews dialog comes after them, with the pages of both its commands,
        // so the texts of every page are listed.
        [this] {
            QImage picture(64, 48, QImage::Format_RGB888);
            picture.fill(Qt::gray);
            return new TFormPreviews(picture, TFormEdit::ColorPages + TFormEdit::EffectPages, true, this);
        },
    };
    for (const auto &create : windows) {
        std::unique_ptr<QWidget> window(create());
        ok = LangChanger1->SaveProperties(window.get(), strings) && ok;
    }
    if (!ok)
        ShowErrorBox(LangChanger1->TranslateMessage("The template file could not be written:") + " "
                     + LanguageFolder() + "/Native.lng");
}
