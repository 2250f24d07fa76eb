#pragma once
#include <QImage>
#include <QWidget>

// A painting surface that keeps what is drawn on it: routines draw on Canvas() at any time and
// call Invalidate(); the widget shows the canvas. The canvas grows with the widget and keeps its
// pixels; new areas take the fill colour (the palette's button colour).
class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget *parent = nullptr);

    // The persistent canvas, at least as large as requested (paint-box coordinates), holding the
    // device pixels of a scaled screen (its device pixel ratio is the box's).
    QImage &Canvas();
    // Makes sure the canvas covers width x height pixels.
    void EnsureCanvas(int width, int height);
    void Invalidate() { update(); }
    QColor FillColor() const { return fill_; }
    // Sets the background colour and clears the canvas to it.
    void SetFillColor(const QColor &color);

signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent *event) override;
    // A new palette (a skin switched on or off) clears the canvas to its button colour.
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QImage canvas_;
    QColor fill_;
};
