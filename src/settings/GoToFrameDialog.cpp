/*
 * Builds a small form around one spin box and turns a frame count into that box's limits. The
 * constructor leaves the spin box at its default range, so SetFrames has to run before the dialog
 * is shown. Frame reads the value back whichever button closed the dialog.
 */
#include "settings/GoToFrameDialog.h"

#include "platform/controls/DialogKeys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <limits>

TFormGoToFrame::TFormGoToFrame(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGoToFrame"));
    setWindowTitle(QStringLiteral("Go to frame"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    LabelFrame = new QLabel(QStringLiteral("Frame number:"), this);
    LabelFrame->setObjectName(QStringLiteral("LabelFrame"));
    EditFrame = new QSpinBox(this);
    EditFrame->setObjectName(QStringLiteral("EditFrame"));
    EditFrame->setMinimumWidth(120);
    LabelFrame->setBuddy(EditFrame);
    LabelRange = new QLabel(this);
    LabelRange->setObjectName(QStringLiteral("LabelRange"));
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UseDialogKeys(this, BtnOk, BtnCancel);

    // Laid out: the captions' lengths differ from language to language.
    auto *grid = new QGridLayout(this);
    grid->addWidget(LabelFrame, 0, 0);
    grid->addWidget(EditFrame, 0, 1);
    grid->addWidget(LabelRange, 0, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, 1, 0, 1, 3);
    // The dialog takes its size from the layout's hint, so a longer range text widens it and the
    // user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    EditFrame->setFocus();
}

void TFormGoToFrame::SetFrames(qint64 frames, qint64 current)
{
    // A spin box counts in int: beyond two thousand million frames (years of video) the last
    // numbers cannot be typed.
    const int last = int(std::clamp<qint64>(frames - 1, 0, std::numeric_limits<int>::max()));
    // The range goes in before the value, because a spin box limits setValue to the range it has
    // at that moment. With 250 frames last is 249, and a current of 300 shows as 249; with 0
    // frames both ends are 0.
    EditFrame->setRange(0, last);
    EditFrame->setValue(int(std::clamp<qint64>(current, 0, last)));
    EditFrame->selectAll();
    LabelRange->setText(QStringLiteral("0 - %1").arg(last));
}

qint64 TFormGoToFrame::Frame() const
{
    return EditFrame->value();
}
