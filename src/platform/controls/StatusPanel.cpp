/*
 * Paints a label's background, frame and shortened text itself, from a colour and a right-hand
 * reserve whose setters store the value and schedule a repaint.
 */
#include "platform/controls/StatusPanel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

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
    // Setting the button face itself stores an invalid colour, so the panel follows the palette
    // again.
    color_ = color == palette().color(QPalette::Button) ? QColor() : color;
    update();
}

void StatusPanel::SetRightReserve(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == rightReserve_)
        return;
    rightReserve_ = pixels;
    update();
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    // Painted here rather than by QLabel, whose text would run on under the reserved end.
    QPainter painter(this);
    painter.fillRect(rect(), Color());
    drawFrame(&painter);
    // In a 100-pixel panel, a frame of 1 and a margin of 2 at each side and a reserve of 30 leave
    // 64 for the text.
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin() - rightReserve_, -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, area.width()));
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
