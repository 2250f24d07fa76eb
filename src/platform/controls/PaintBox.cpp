#include "platform/controls/PaintBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

PaintBox::PaintBox(QWidget *parent) : QWidget(parent)
{
    // Needed before the first EnsureCanvas, which fills new areas with it.
    fill_ = palette().color(QPalette::Button);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage &PaintBox::Canvas()
{
    EnsureCanvas(width(), height());
    return canvas_;
}

void PaintBox::EnsureCanvas(int w, int h)
{
    // As many canvas pixels as the screen shows for the box, so drawing stays sharp when the
    // screen is scaled; routines draw in the box's own coordinates all the same.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    const QSize known = canvas_.isNull() ? QSize() : canvas_.deviceIndependentSize().toSize();
    w = std::max({w, known.width(), 1});
    h = std::max({h, known.height(), 1});
    if (w == known.width() && h == known.height() && ratio == canvas_.devicePixelRatio())
        return;
    QImage grown((QSizeF(w, h) * ratio).toSize(), QImage::Format_RGB32);
    grown.setDevicePixelRatio(ratio);
    grown.fill(fill_);
    if (!canvas_.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, canvas_);
    }
    canvas_ = grown;
}

void PaintBox::SetFillColor(const QColor &color)
{
    // A new colour starts a clean canvas: whatever was drawn on the old one is gone.
    fill_ = color;
    canvas_.fill(fill_);
    update();
}

void PaintBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        SetFillColor(palette().color(QPalette::Button));
    QWidget::changeEvent(event);
}

void PaintBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.drawImage(0, 0, Canvas());
}

void PaintBox::resizeEvent(QResizeEvent *event)
{
    EnsureCanvas(width(), height());
    QWidget::resizeEvent(event);
}

void PaintBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void PaintBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit MouseMove(event->modifiers(), p.x(), p.y());
}

void PaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void PaintBox::leaveEvent(QEvent *event)
{
    emit MouseLeave();
    QWidget::leaveEvent(event);
}
