#pragma once

class QDialog;
class QPushButton;

// Gives a dialog the keys of a classic dialog, with one call once its buttons exist:
// - Enter presses the push button that has the focus; only when no push button has it does Enter
//   press defaultButton (nothing when that is null or disabled). A control that uses Enter itself
//   (a multi-line text) keeps it.
// - Esc presses cancelButton; a dialog without one (null) is rejected, as its close box does.
// Qt alone would press the default button from any focused button that is not "auto default".
void UseDialogKeys(QDialog *dialog, QPushButton *defaultButton, QPushButton *cancelButton = nullptr);
