#pragma once
#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

// The subtitle lines of one frame, drawn for a picture of one size: pieces in premultiplied
// ARGB (QImage::Format_ARGB32_Premultiplied) placed on that picture, to be laid over it in order.
// Cheap to copy (the pieces are shared).
struct SubtitleOverlay {
    struct Piece {
        QPoint at;
        QImage image;
    };
    QSize canvas; // the picture size the pieces were drawn for
    std::vector<Piece> pieces;

    bool isEmpty() const { return pieces.empty(); }
    // Lays the pieces over picture (8 bits per channel RGB or any format QPainter draws on),
    // clipped to it. Nothing happens when picture is not of the size the pieces were drawn for.
    void drawOnto(QImage &picture) const;
};
