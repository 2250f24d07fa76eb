/*
 * Scales the requested size by the application's pixel ratio, at least 1: 18 x 12 at ratio 2
 * allocates 36 x 24.
 */
#include "platform/controls/HiDpiPixmap.h"

#include <QGuiApplication>
#include <algorithm>

QPixmap HiDpiPixmap(QSize size, const QColor &fill)
{
    const qreal ratio = std::max<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    QPixmap pixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(fill);
    return pixmap;
}
