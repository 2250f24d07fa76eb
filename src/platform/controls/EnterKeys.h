#pragma once

class QDialog;
class QPushButton;

// Enter presses the button that has the focus, and defaultButton only when no button has it; Esc
// cancels (QDialog's own rule). Every push button of the dialog takes part, including ones added
// later inside pages, as long as they keep Qt's automatic default.
void EnterPressesFocusedButton(QDialog *dialog, QPushButton *defaultButton);
