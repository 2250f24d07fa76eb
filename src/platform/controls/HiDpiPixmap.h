#pragma once
#include <QColor>
#include <QPixmap>
#include <QSize>

// A pixmap of size device-independent pixels, filled with fill, that holds as many device pixels
// as the most finely scaled screen shows for them. A painter on it draws in size's coordinates,
// and the picture stays sharp on a scaled screen (QT_SCALE_FACTOR=2, a high-density display)
// instead of being enlarged from its 1x pixels. UI thread only (it asks the application).
QPixmap HiDpiPixmap(QSize size, const QColor &fill = Qt::transparent);
