#include "platform/controls/DirectoryEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

DirectoryEdit::DirectoryEdit(QWidget *parent) : QLineEdit(parent)
{
    button_ = new QToolButton(this);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setFixedWidth(ButtonWidth);
    button_->setCursor(Qt::ArrowCursor);
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setToolTip(QStringLiteral("Browse"));
    // The button sits inside the field, so the text must stop short of it.
    setTextMargins(0, 0, ButtonWidth, 0);
    connect(button_, &QToolButton::clicked, this, &DirectoryEdit::Browse);
}

void DirectoryEdit::Browse()
{
    // Start in the folder typed so far, or in the nearest one above it that exists.
    QString start = text().trimmed();
    QFileInfo info(start);
    while (!start.isEmpty() && !info.isDir()) {
        const QString up = info.dir().absolutePath();
        if (up == info.absoluteFilePath())
            break;
        start = up;
        info.setFile(start);
    }
    if (!info.isDir())
        start = QDir::homePath();

    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start);
    if (chosen.isEmpty())
        return;
    setText(QDir::toNativeSeparators(chosen));
    setModified(true);
}

void DirectoryEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    button_->setGeometry(width() - ButtonWidth - frame, frame, ButtonWidth, std::max(0, height() - 2 * frame));
}
