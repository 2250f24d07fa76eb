#pragma once
#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>

// Shows a 24-bit RGB picture at a zoom in percent (100 = one picture pixel per device pixel, on
// a scaled screen too), centred when smaller than the view, with scroll bars when larger. Display
// scaling is bilinear; the picture itself is never changed by zooming. The mouse wheel zooms,
// Ctrl+wheel scrolls vertically; with SetMouseScroll on, dragging with the left button moves the
// picture. UI thread only.
class ImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);

    // The picture; change it in place, then call Update().
    QImage &Bitmap() { return bitmap_; }
    const QImage &Bitmap() const { return bitmap_; }
    // Re-lays out the scroll bars for the picture's size and repaints.
    void Update();
    // Empties the picture: only the background shows.
    void Clear();

    double ZoomX() const { return zoom_; }
    void SetZoom(double percent);
    // Fits the whole picture into the view, enlarging allowed.
    void Fit();

    QColor Background() const { return background_; }
    void SetBackground(const QColor &color);

    // Where the picture is drawn, in viewport coordinates.
    QRect PictureRect() const;

    void SetMouseScroll(bool on);

signals:
    // The zoom or the scroll position changed, by the program or by the user.
    void ViewChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Device pixels per widget pixel, and widget pixels per picture pixel at the zoom.
    double deviceRatio() const;
    double scale() const;
    QSize scaledSize() const;
    void updateScrollBars();

    QImage bitmap_;
    double zoom_ = 100.0;
    QColor background_;
    bool mouseScroll_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint scrollAtStart_;
};
