/*
 * Sizes, places and paints a captioned picture window. ShowAbove stores the content and derives
 * the geometry from it. paintEvent repeats the same border and text-height sums, so both must
 * change together.
 */
#include "platform/controls/PicturePopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kBorder = 2;
constexpr int kGapAboveAnchor = 2;

} // namespace

PicturePopup::PicturePopup(QWidget *parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PicturePopup::ShowAbove(const QPoint &anchor, const QImage &picture, const QString &caption)
{
    picture_ = picture;
    caption_ = caption;
    const int textHeight = fontMetrics().height();
    // A picture with a device pixel ratio above 1 (made for a scaled screen) takes its own size.
    const QSize shown = picture.deviceIndependentSize().toSize();
    // The height holds three borders: above the picture, between it and the text, and below the
    // text. A 100x80 picture with 15-pixel text gives 104x101.
    const QSize size(shown.width() + 2 * kBorder, shown.height() + textHeight + 3 * kBorder);
    QRect frame(QPoint(anchor.x() - size.width() / 2, anchor.y() - kGapAboveAnchor - size.height()), size);
    if (const QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->geometry();
        // The max keeps clamp's bounds in order when the popup is wider than the screen; it then
        // starts at the left edge.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    setGeometry(frame);
    show();
    // Needed when the popup is already shown with the same geometry, as neither call above would
    // then repaint it.
    update();
}

void PicturePopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawImage(kBorder, kBorder, picture_);
    const int pictureHeight = picture_.deviceIndependentSize().toSize().height();
    const QRect text(kBorder, kBorder * 2 + pictureHeight, width() - 2 * kBorder, fontMetrics().height());
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, caption_);
}
