/*
 * Fills the label's rectangle with the colour resolved at paint time, then lets QLabel draw the
 * bevel and text on top.
 */
#include "platform/controls/StatusPanel.h"

#include <QPainter>

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setMargin(2);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_OpaquePaintEvent); // it fills itself: nothing beneath repaints with it
}

QColor StatusPanel::Color() const
{
    return color_.isValid() ? color_ : palette().color(QPalette::Button);
}

void StatusPanel::SetColor(const QColor &color)
{
    color_ = color == palette().color(QPalette::Button) ? QColor() : color;
    update();
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    // The temporary painter ends with this statement, before QLabel paints on the same widget.
    QPainter(this).fillRect(rect(), Color());
    QLabel::paintEvent(event);
}
