#include "platform/controls/EnterKeys.h"

#include <QDialog>
#include <QPushButton>

void EnterPressesFocusedButton(QDialog *dialog, QPushButton *defaultButton)
{
    // A QDialog gives Enter to a focused button only when the button is an automatic default;
    // it then falls back to the dialog's default button when the focus leaves it.
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        button->setAutoDefault(true);
    if (defaultButton)
        defaultButton->setDefault(true);
}
