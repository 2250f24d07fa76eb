// Handlers that open the program's other windows.
#include "app/MainWindow.h"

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

// Filled in as the dialogs are built.
void TForm_Tessarine::ButtonOpenDVDClick() {}
void TForm_Tessarine::Help2Click() {}
void TForm_Tessarine::Recommendations1Click() {}
void TForm_Tessarine::About1Click() {}
