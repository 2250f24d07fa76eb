#pragma once
#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QSlider;

// The controls the pages of the previews dialog are made of. UI thread only.

// A caption, a slider and a number field that follow each other. Objects are named
// "Label<role>", "TrackBar<role>" and "Edit<role>".
class SliderField : public QObject {
    Q_OBJECT
public:
    SliderField(QWidget *parent, const QString &role, const QString &caption, double minimum, double maximum,
                double value, int decimals);
    double Value() const;
    void SetValue(double value);
    void SetRange(double minimum, double maximum);

    QLabel *Label = nullptr;
    QSlider *TrackBar = nullptr;
    QDoubleSpinBox *Edit = nullptr;

signals:
    void Changed();

private:
    void syncTrackBar();

    double step_;
};

// A button that shows its colour and opens a colour chooser when pressed.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    ColorButton(const QString &caption, const QColor &color, QWidget *parent);
    QColor Color() const { return color_; }
    void SetColor(const QColor &color);

signals:
    void ColorChanged();

private:
    QColor color_;
};

// A picture drawn as large as fits, keeping its proportions, over the window colour. It can show a
// rectangle over the picture that the user redraws by dragging.
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget *parent = nullptr);
    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return picture_; }
    // The rectangle in units of Picture()'s pixels; an empty one hides it.
    void SetMark(const QRectF &rect);
    QRectF Mark() const { return mark_; }
    void SetMarkEditable(bool editable) { markEditable_ = editable; }

signals:
    // The user dragged a new rectangle, in Picture()'s pixels.
    void MarkDragged(const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRectF target() const;
    QPointF toPicture(QPointF widgetPoint) const;

    QImage picture_;
    QRectF mark_;
    bool markEditable_ = false;
    QPointF dragStart_;
};

// A curve from input (across) to output (up), 0..255, through points the user moves with the
// mouse: a press on empty ground adds a point, a drag moves one, the right button removes one
// (the two ends stay).
class CurveEditor : public QWidget {
    Q_OBJECT
public:
    explicit CurveEditor(QWidget *parent = nullptr);
    const std::vector<QPoint> &Points() const { return points_; }
    void SetPoints(std::vector<QPoint> points);
    QSize sizeHint() const override { return {200, 200}; }

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF plot() const;
    QPointF toScreen(QPoint value) const;
    QPoint toValue(QPointF screen) const;
    int pointNear(QPointF screen) const;

    std::vector<QPoint> points_;
    int dragged_ = -1;
};

// Bars of a histogram, highest bar full height.
class HistogramView : public QWidget {
    Q_OBJECT
public:
    explicit HistogramView(QWidget *parent = nullptr);
    void SetCounts(const std::array<int, 256> &counts);
    QSize sizeHint() const override { return {256, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<int, 256> counts_{};
};
