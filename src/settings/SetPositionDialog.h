#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class SpinEdit;

// The Set Position dialog: one field for the position in milliseconds and an "Ok" button.
// There is no cancel button and Esc does nothing; only the close box cancels. The caller fills
// PosEdit1, runs exec() and reads PosEdit1 back on Accepted.
class TFormSetPosition : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetPosition(QWidget *parent = nullptr);
    ~TFormSetPosition() override;

    SpinEdit *PosEdit1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button1 = nullptr;
};

// The Set Position dialog while it exists.
extern TFormSetPosition *FormSetPosition;
