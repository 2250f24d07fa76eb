#pragma once
#include <QList>
#include <QPixmap>

// The toolbar's pictures, drawn by the program itself.
namespace Glyphs {
// 24 x 24: 0 pause, 1 play, 2 open, 3 open DVD.
QList<QPixmap> ButtonImages();
QPixmap Snapshot();
QPixmap Options();
QIcon ApplicationIcon();
} // namespace Glyphs
