// Handlers that open the program's other windows.
#include "app/MainWindow.h"

// Filled in as the dialogs are built.
void TForm_Tessarine::SetPosition1Click() {}
void TForm_Tessarine::ButtonOpenDVDClick() {}
void TForm_Tessarine::Help2Click() {}
void TForm_Tessarine::Recommendations1Click() {}
void TForm_Tessarine::About1Click() {}
void TForm_Tessarine::ButtonLangClick() {}
