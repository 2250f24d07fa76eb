#include "platform/controls/DialogKeys.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Sees the keys a dialog's controls passed on (it filters the dialog itself, which key events
// reach only after the focused control has ignored them).
class DialogKeyFilter : public QObject {
public:
    DialogKeyFilter(QDialog *dialog, QPushButton *defaultButton, QPushButton *cancelButton)
        : QObject(dialog), dialog_(dialog), default_(defaultButton), cancel_(cancelButton)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != dialog_ || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            press(focusedButton() ? focusedButton() : default_.data());
            return true;
        case Qt::Key_Escape:
            // Closing is how a window without a Cancel button cancels, so Esc does that.
            if (cancel_)
                press(cancel_);
            else
                dialog_->reject();
            return true;
        default:
            return false;
        }
    }

private:
    QPushButton *focusedButton() const
    {
        auto *button = qobject_cast<QPushButton *>(dialog_->focusWidget());
        return button && button->window() == dialog_ ? button : nullptr;
    }

    static void press(QPushButton *button)
    {
        if (button && button->isVisible() && button->isEnabled())
            button->click();
    }

    QDialog *dialog_;
    QPointer<QPushButton> default_;
    QPointer<QPushButton> cancel_;
};

} // namespace

void UseDialogKeys(QDialog *dialog, QPushButton *defaultButton, QPushButton *cancelButton)
{
    // The default button is marked so the style draws it as such; no button becomes the default
    // merely by taking the focus, so Enter's target is decided in one place.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(button == defaultButton);
    }
    dialog->installEventFilter(new DialogKeyFilter(dialog, defaultButton, cancelButton));
}
