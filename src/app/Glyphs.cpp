/*
 * Paints the toolbar pictures and the window icon with QPainter at run time, so no image files are
 * loaded. Each function takes a fresh pixmap, draws its shapes back to front and returns it;
 * nothing is cached or shared between calls. QPixmap needs the application object to exist first,
 * so none of this may run during static initialisation.
 */
#include "app/Glyphs.h"

#include "platform/controls/HiDpiPixmap.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace {

// The toolbar shapes have their coordinates written out for this 24-unit square, so a new size
// here means redrawing them.
QPixmap canvas()
{
    return HiDpiPixmap(QSize(24, 24));
}

QPixmap pauseGlyph()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x4a, 0x73));
    p.drawRoundedRect(QRectF(5, 4, 5, 16), 1, 1);
    p.drawRoundedRect(QRectF(14, 4, 5, 16), 1, 1);
    return pm;
}

QPixmap playGlyph()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1d, 0x5e, 0x20), 1));
    p.setBrush(QColor(0x3c, 0xa0, 0x44));
    p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(20, 12), QPointF(6, 21)}));
    return pm;
}

QPixmap openGlyph()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8a, 0x62, 0x10), 1));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    QPainterPath back;
    back.moveTo(2, 6);
    back.lineTo(9, 6);
    back.lineTo(11, 8);
    back.lineTo(21, 8);
    back.lineTo(21, 19);
    back.lineTo(2, 19);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xfa, 0xd9, 0x7a));
    // Drawn after the back so that it covers its lower part; both end at y = 19, and the top edge
    // is shifted 3 to the right to look tilted open.
    p.drawPolygon(QPolygonF({QPointF(5, 11), QPointF(23, 11), QPointF(20, 19), QPointF(2, 19)}));
    return pm;
}

QPixmap discGlyph()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Same centre and radius as the disc, so the last colour lands on the rim and the 0.6 stop at
    // radius 6.
    QRadialGradient g(QPointF(12, 12), 10);
    g.setColorAt(0, QColor(0xe8, 0xe8, 0xf4));
    g.setColorAt(0.6, QColor(0xb8, 0xc8, 0xe8));
    g.setColorAt(1, QColor(0xd8, 0xb8, 0xe0));
    p.setPen(QPen(QColor(0x70, 0x70, 0x80), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    return pm;
}

} // namespace

namespace Glyphs {

QList<QPixmap> ButtonImages()
{
    // The order is the index callers use.
    return {pauseGlyph(), playGlyph(), openGlyph(), discGlyph()};
}

QPixmap Snapshot()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0x50, 0x58, 0x60));
    p.drawRoundedRect(QRectF(2, 7, 20, 13), 2, 2);
    p.drawRect(QRectF(8, 4, 8, 3));
    p.setBrush(QColor(0x9f, 0xc4, 0xea));
    p.drawEllipse(QPointF(12, 13.5), 4.5, 4.5);
    return pm;
}

QPixmap Options()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, rotate() turns the teeth about the middle of the picture.
    p.translate(12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x64, 0x70));
    // Eight steps of 45 degrees make a full turn, leaving the axes as they were.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-2, -11, 4, 6));
        p.rotate(45);
    }
    // Teeth reach inwards to radius 5, so a disc of 7.5 overlaps them without a gap.
    p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
    p.setBrush(QColor(0xee, 0xee, 0xee));
    p.drawEllipse(QPointF(0, 0), 3, 3);
    return pm;
}

QIcon ApplicationIcon()
{
    // The same picture as resources/tessarine.svg, which file managers use.
    QPixmap pm = HiDpiPixmap(QSize(64, 64));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x4a, 0x73));
    p.drawRoundedRect(QRectF(4, 10, 56, 44), 6, 6);
    p.setBrush(QColor(0x9f, 0xc4, 0xea));
    p.drawRoundedRect(QRectF(10, 16, 44, 32), 2, 2);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(26, 22), QPointF(26, 42), QPointF(42, 32)}));
    p.setPen(QPen(QColor(0x2b, 0x4a, 0x73), 2));
    p.setBrush(QColor(0xf2, 0xb1, 0x34));
    // Painted last, over the frame's top right corner.
    p.drawEllipse(QPointF(49, 15), 9, 9);
    p.setBrush(QColor(0x2b, 0x4a, 0x73));
    p.drawEllipse(QPointF(49, 15), 4, 4);
    return QIcon(pm);
}

} // namespace Glyphs
