/*
 * Draws a picture at a zoom in percent inside a scrollable viewport, and turns wheel and drag
 * input into zoom and scroll changes. The zoom and the two scroll bar values are the whole view
 * state: the drawn rectangle is worked out from them whenever it is needed, never stored. Changing
 * the picture or the zoom therefore has to reset the scroll ranges before the repaint. Dragging
 * only writes to the scroll bars, whose value changes come back as a repaint and a ViewChange.
 */
#include "platform/editing/ImageView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// The lower bound must stay above zero, because paintEvent divides by scale().
constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 3200.0;
constexpr double kWheelFactor = 1.25;
} // namespace

ImageView::ImageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    background_ = palette().color(QPalette::Button);
    viewport()->setCursor(Qt::ArrowCursor);
    // Qt no longer erases the viewport before painting, so paintEvent must fill every dirty pixel
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ImageView::Update()
{
    // Ranges go first: setRange clamps the scroll values that PictureRect reads while painting. A
    // clamped value also reaches scrollContentsBy, so one zoom change can emit ViewChange more
    // than once.
    updateScrollBars();
    viewport()->update();
}

void ImageView::Clear()
{
    bitmap_ = QImage();
    Update();
}

void ImageView::SetZoom(double percent)
{
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // Compared after clamping, so zooming on at a limit neither repaints nor emits.
    if (percent == zoom_)
        return;
    zoom_ = percent;
    Update();
    emit ViewChange();
}

void ImageView::Fit()
{
    if (bitmap_.isNull())
        return;
    // Measured in device pixels, the unit of the zoom: an 800x600 viewport at ratio 2 is
    // 1600x1200, so a 3200x1200 picture gives 50 and 100, and the smaller, 50, fits both ways.
    const QSizeF area = QSizeF(viewport()->size()) * deviceRatio();
    const double zx = 100.0 * area.width() / bitmap_.width();
    const double zy = 100.0 * area.height() / bitmap_.height();
    zoom_ = std::clamp(std::min(zx, zy), kMinZoom, kMaxZoom);
    Update();
    emit ViewChange();
}

void ImageView::SetBackground(const QColor &color)
{
    background_ = color;
    viewport()->update();
}

double ImageView::deviceRatio() const
{
    return std::max(1.0, viewport()->devicePixelRatioF());
}

double ImageView::scale() const
{
    return zoom_ / 100.0 / deviceRatio();
}

QSize ImageView::scaledSize() const
{
    if (bitmap_.isNull())
        return {0, 0};
    // At least one pixel a side: 40 pixels at 1 percent and ratio 1 round to 0.
    return {std::max(1, int(std::lround(bitmap_.width() * scale()))),
            std::max(1, int(std::lround(bitmap_.height() * scale())))};
}

QRect ImageView::PictureRect() const
{
    const QSize size = scaledSize();
    const QSize area = viewport()->size();
    // Each axis is decided apart, so a picture can be centred across while it scrolls down.
    const int left = size.width() < area.width() ? (area.width() - size.width()) / 2 : -horizontalScrollBar()->value();
    const int top = size.height() < area.height() ? (area.height() - size.height()) / 2 : -verticalScrollBar()->value();
    return {QPoint(left, top), size};
}

void ImageView::updateScrollBars()
{
    const QSize size = scaledSize();
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, size.height() - area.height()));
    verticalScrollBar()->setPageStep(area.height());
}

void ImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect target = PictureRect();
    const QRect dirty = event->rect();
    const QRect visible = target.intersected(dirty);
    // Paint the background only around the picture, so a playing video does not flicker.
    const QRegion around = QRegion(dirty).subtracted(QRegion(visible));
    for (const QRect &r : around)
        painter.fillRect(r, background_);
    if (visible.isEmpty())
        return;
    const double ratio = deviceRatio();
    if (zoom_ == 100.0) {
        // Picture pixel for device pixel, not resampled: on a scaled screen too.
        QImage unscaled = bitmap_;
        // Set on a local QImage, so bitmap_ keeps its own ratio.
        unscaled.setDevicePixelRatio(ratio);
        const QRectF source(QPointF(visible.topLeft() - target.topLeft()) * ratio, QSizeF(visible.size()) * ratio);
        painter.drawImage(QRectF(visible), unscaled, source);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double k = scale();
    // Maps the visible part back to picture pixels: at k = 0.5, a left edge 100 widget pixels into
    // the target starts at picture column 200.
    const QRectF source((visible.left() - target.left()) / k, (visible.top() - target.top()) / k,
                        visible.width() / k, visible.height() / k);
    painter.drawImage(QRectF(visible), bitmap_, source);
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has no y delta and would otherwise count as zooming out.
    if (delta == 0)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    SetZoom(delta > 0 ? zoom_ * kWheelFactor : zoom_ / kWheelFactor);
    event->accept();
}

void ImageView::scrollContentsBy(int, int)
{
    viewport()->update();
    emit ViewChange();
}

void ImageView::SetMouseScroll(bool on)
{
    mouseScroll_ = on;
    viewport()->setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    if (!mouseScroll_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    dragStart_ = event->position().toPoint();
    // Moves are measured from this fixed start, not from the last event, so overshooting a scroll
    // limit adds no drift: from 100, a mouse 30 to the right always gives 70.
    scrollAtStart_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // The picture follows the mouse: the scroll position moves the other way.
    const QPoint moved = event->position().toPoint() - dragStart_;
    horizontalScrollBar()->setValue(scrollAtStart_.x() - moved.x());
    verticalScrollBar()->setValue(scrollAtStart_.y() - moved.y());
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    event->accept();
}
