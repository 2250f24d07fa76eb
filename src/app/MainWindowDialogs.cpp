// Handlers that open the program's other windows.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/DvdWindow.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/RecomWindow.h"
#include "lang/LangChanger.h"
#include "platform/controls/SpinEdit.h"
#include "settings/SetPositionDialog.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

void TForm_Tessarine::SetPosition1Click()
{
    std::unique_ptr<TFormSetPosition> dialog(new TFormSetPosition(this));
    TranslateWindow(dialog.get());
    // Whole milliseconds; a position beyond what the field can hold shows its nearest end.
    double ms = std::round(double(PositionSec) * 1000.0);
    if (std::isnan(ms))
        ms = 0;
    dialog->PosEdit1->setValue(int(std::clamp(ms, double(std::numeric_limits<int>::min()),
                                              double(std::numeric_limits<int>::max()))));
    if (dialog->exec() != QDialog::Accepted)
        return;
    PositionSec = float(dialog->PosEdit1->TextValue() * 0.001L);
    SeekToPosition();
}

namespace {

// The end of the translation sequence for a window that gives nothing back: translate it, show
// it modally, destroy it.
void showTranslated(TForm_Tessarine *owner, std::unique_ptr<QDialog> dialog)
{
    owner->TranslateWindow(dialog.get());
    dialog->exec();
}

} // namespace

void TForm_Tessarine::ButtonOpenDVDClick()
{
    showTranslated(this, std::make_unique<TFormDVD>(this));
}

void TForm_Tessarine::Help2Click()
{
    auto dialog = std::make_unique<TFormHelp>(this);
    try {
        dialog->LoadLanguageText(Settings.Language);
    } catch (const HelpTextError &e) {
        // Nothing is shown but the reason; the main window carries on.
        dialog.reset();
        ShowErrorBox(LangChanger1->TranslateMessage("Cannot open file") + " \"" + e.File + "\". "
                     + LangChanger1->TranslateMessage(e.Reason));
        return;
    }
    showTranslated(this, std::move(dialog));
}

void TForm_Tessarine::Recommendations1Click()
{
    showTranslated(this, std::make_unique<TFormRecom>(this));
}

void TForm_Tessarine::About1Click()
{
    showTranslated(this, std::make_unique<TFormAbout>(VersionText, this));
}
