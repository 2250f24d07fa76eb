/*
 * Small input and display widgets that keep their own values and report changes by signals. In
 * SliderField the number field holds the value and the slider is a whole-number copy of it.
 * PreviewPane and CurveEditor each convert between widget coordinates and their own units, picture
 * pixels or 0..255 values, with one pair of mappings or rectangle shared by painting and mouse
 * handling. HistogramView only draws the counts it was last given.
 */
#include "platform/editing/PreviewControls.h"

#include "platform/editing/ImageAdjust.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <algorithm>
#include <cmath>

// The parent owns the three widgets as well as this object. step_ is the value of one slider step:
// 2 decimals give 0.01, so slider position 150 stands for 1.50.
SliderField::SliderField(QWidget *parent, const QString &role, const QString &caption, double minimum,
                         double maximum, double value, int decimals)
    : QObject(parent), step_(std::pow(10.0, -decimals))
{
    Label = new QLabel(caption, parent);
    Label->setObjectName("Label" + role);
    TrackBar = new QSlider(Qt::Horizontal, parent);
    TrackBar->setObjectName("TrackBar" + role);
    Edit = new QDoubleSpinBox(parent);
    Edit->setObjectName("Edit" + role);
    // Set before the range and value, because the field rounds those to its decimals.
    Edit->setDecimals(decimals);
    Edit->setSingleStep(step_);
    // While a number is being typed the field sends no change; it reports once on Enter or when it
    // loses focus.
    Edit->setKeyboardTracking(false);
    Label->setBuddy(Edit);

    // The slider counts steps of the field's last decimal; each follows the other at once.
    connect(TrackBar, &QSlider::valueChanged, this, [this](int steps) {
        const double v = steps * step_;
        // Values within half a step count as equal, since steps * step_ is seldom exact in binary
        // and an exact test would see differences that are not there.
        if (std::abs(Edit->value() - v) >= step_ / 2) {
            Edit->setValue(v);
            return; // the field's own signal reports the change
        }
        emit Changed();
    });
    connect(Edit, &QDoubleSpinBox::valueChanged, this, [this](double) {
        syncTrackBar();
        emit Changed();
    });
    // The range comes first: the field would otherwise clamp the value to its default range.
    SetRange(minimum, maximum);
    SetValue(value);
    // Setting a value equal to the field's own sends no signal: the slider is placed here too.
    syncTrackBar();
}

void SliderField::syncTrackBar()
{
    const int steps = int(std::lround(Edit->value() / step_));
    if (TrackBar->value() != steps) {
        // The slider is moved silently, because its signal would report the same change a second
        // time.
        const QSignalBlocker quiet(TrackBar);
        TrackBar->setValue(steps);
    }
}

double SliderField::Value() const
{
    return Edit->value();
}

// The field clamps the value to its range. Changed follows only if the field's value really
// changes.
void SliderField::SetValue(double value)
{
    Edit->setValue(value);
}

void SliderField::SetRange(double minimum, double maximum)
{
    {
        // The slider's own clamping must not move the field: the field clamps, the slider follows.
        const QSignalBlocker quiet(TrackBar);
        // In steps, a range of 0.1 to 5 with one decimal becomes 1..50, and the page step 49 / 10
        // = 4. The floor of 1 keeps paging working on very short ranges.
        TrackBar->setRange(int(std::lround(minimum / step_)), int(std::lround(maximum / step_)));
        TrackBar->setPageStep(std::max(1, (TrackBar->maximum() - TrackBar->minimum()) / 10));
    }
    // If the old value lies outside the new range the field moves it inside, and Changed is
    // emitted.
    Edit->setRange(minimum, maximum);
    syncTrackBar();
}

ColorButton::ColorButton(const QString &caption, const QColor &color, QWidget *parent) : QPushButton(caption, parent)
{
    // color_ starts as an invalid colour, so a valid one passes the equality test and the swatch
    // gets drawn.
    SetColor(color);
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(color_, this, text());
        // A cancelled chooser returns an invalid colour, which leaves the current one in place.
        if (chosen.isValid())
            SetColor(chosen);
    });
}

void ColorButton::SetColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    QPixmap swatch(16, 16);
    swatch.fill(color);
    setIcon(QIcon(swatch));
    emit ColorChanged();
}

PreviewPane::PreviewPane(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The mark is left as it is. It is in pixels of the picture, so a picture of another size needs a
// new SetMark.
void PreviewPane::SetPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void PreviewPane::SetMark(const QRectF &rect)
{
    mark_ = rect;
    update();
}

// The largest centred rectangle with the picture's proportions: a 400 x 200 picture in a 200 x 200
// pane gets 200 x 100 at (0, 50). Empty without a picture.
QRectF PreviewPane::target() const
{
    if (picture_.isNull())
        return {};
    const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

// The inverse of the drawing: in that 200 x 200 pane the point (100, 100) is picture point (200,
// 100). Points beside the picture give coordinates outside it, so callers clip.
QPointF PreviewPane::toPicture(QPointF widgetPoint) const
{
    const QRectF t = target();
    if (t.isEmpty())
        return {};
    return {(widgetPoint.x() - t.left()) * picture_.width() / t.width(),
            (widgetPoint.y() - t.top()) * picture_.height() / t.height()};
}

void PreviewPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QRectF t = target();
    if (t.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(t, picture_);
    if (mark_.isEmpty())
        return;
    const double sx = t.width() / picture_.width(), sy = t.height() / picture_.height();
    const QRectF m(t.left() + mark_.left() * sx, t.top() + mark_.top() * sy, mark_.width() * sx, mark_.height() * sy);
    // Black and white dashes show on any picture.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(m);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(m);
}

void PreviewPane::mousePressEvent(QMouseEvent *event)
{
    if (!markEditable_ || event->button() != Qt::LeftButton)
        return;
    dragStart_ = toPicture(event->position());
}

void PreviewPane::mouseMoveEvent(QMouseEvent *event)
{
    if (!markEditable_ || !(event->buttons() & Qt::LeftButton) || picture_.isNull())
        return;
    const QRectF bounds(QPointF(0, 0), QSizeF(picture_.size()));
    // Dragging up or left gives a negative size, which normalized turns round before clipping:
    // from (50, 40) to (10, -20) becomes x 10..50, y 0..40.
    const QRectF dragged = QRectF(dragStart_, toPicture(event->position())).normalized().intersected(bounds);
    if (dragged.isEmpty())
        return;
    // The pane does not change its own mark here; the new rectangle shows only once SetMark is
    // called with it.
    emit MarkDragged(dragged);
}

CurveEditor::CurveEditor(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 160);
    SetPoints({{0, 0}, {255, 255}});
}

// Sorting by x is what the rest of the class relies on: the ends are the first and last entries,
// and a point's neighbours are the adjacent ones. Values are taken as given, without clamping or
// dropping points with equal x.
void CurveEditor::SetPoints(std::vector<QPoint> points)
{
    std::sort(points.begin(), points.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    points_ = std::move(points);
    update();
    emit Changed();
}

QRectF CurveEditor::plot() const
{
    // The margin of 4 pixels a side leaves room for the handles of points on the border.
    const double side = std::min(width(), height()) - 8.0;
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QPointF CurveEditor::toScreen(QPoint value) const
{
    const QRectF p = plot();
    // Values grow upwards and screen coordinates downwards, so y is measured from the bottom.
    return {p.left() + value.x() * p.width() / 255.0, p.bottom() - value.y() * p.height() / 255.0};
}

// The inverse of toScreen, rounded and clamped, so a drag outside the plot sticks to its border.
// With a 200 pixel plot, 100 pixels from the left is 127.5, which gives 128.
QPoint CurveEditor::toValue(QPointF screen) const
{
    const QRectF p = plot();
    return {std::clamp(int(std::lround((screen.x() - p.left()) * 255.0 / p.width())), 0, 255),
            std::clamp(int(std::lround((p.bottom() - screen.y()) * 255.0 / p.height())), 0, 255)};
}

// Returns the first point within reach in x order, not the closest, or -1. The reach of 6 pixels
// is a little more than the drawn radius of 4.
int CurveEditor::pointNear(QPointF screen) const
{
    for (size_t i = 0; i < points_.size(); ++i) {
        if (QLineF(toScreen(points_[i]), screen).length() <= 6.0)
            return int(i);
    }
    return -1;
}

void CurveEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF p = plot();
    painter.fillRect(p, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    for (int i = 1; i < 4; ++i) {
        painter.drawLine(QPointF(p.left() + p.width() * i / 4, p.top()), QPointF(p.left() + p.width() * i / 4, p.bottom()));
        painter.drawLine(QPointF(p.left(), p.top() + p.height() * i / 4), QPointF(p.right(), p.top() + p.height() * i / 4));
    }
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    painter.drawRect(p);

    // The line is drawn from the lookup table rather than by joining the points, so it shows the
    // table's own values, flat parts included.
    const ImageAdjust::Lut lut = ImageAdjust::CurveLut(points_);
    QPainterPath curve(toScreen({0, lut[0]}));
    for (int x = 1; x < 256; ++x)
        curve.lineTo(toScreen({x, lut[size_t(x)]}));
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawPath(curve);
    painter.setBrush(palette().color(QPalette::Highlight));
    for (QPoint pt : points_)
        painter.drawEllipse(toScreen(pt), 4, 4);
}

void CurveEditor::mousePressEvent(QMouseEvent *event)
{
    const int near = pointNear(event->position());
    if (event->button() == Qt::RightButton) {
        // This one test rejects both a miss (-1) and the two end points.
        if (near > 0 && near < int(points_.size()) - 1) {
            points_.erase(points_.begin() + near);
            update();
            emit Changed();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (near >= 0) {
        dragged_ = near;
        return;
    }
    const QPoint value = toValue(event->position());
    const auto at = std::find_if(points_.begin(), points_.end(), [&](QPoint q) { return q.x() >= value.x(); });
    // The index, not the iterator: inserting may move the points.
    dragged_ = int(at - points_.begin());
    // Inserting before the first point with a larger x keeps the order: among 0, 128 and 255 a
    // press at 100 becomes index 1. A press at exactly 128 replaces that point, so no two share an
    // x. Either way dragged_ names the pressed point and the drag can go on at once.
    if (at != points_.end() && at->x() == value.x())
        *at = value;
    else
        points_.insert(at, value);
    update();
    emit Changed();
}

void CurveEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (dragged_ < 0)
        return;
    QPoint value = toValue(event->position());
    // A point stays between its neighbours, and the ends stay at the ends.
    const int i = dragged_;
    const int last = int(points_.size()) - 1;
    // Neighbours at 100 and 140 allow 101..139, so x stays distinct and the order never changes
    // during a drag.
    const int low = i == 0 ? 0 : points_[size_t(i - 1)].x() + 1;
    const int high = i == last ? 255 : points_[size_t(i + 1)].x() - 1;
    // If the neighbours leave no gap, high falls below low; std::clamp requires ordered limits,
    // hence the max.
    value.setX(std::clamp(value.x(), low, std::max(low, high)));
    // Mouse moves that round to the same value cause no repaint and no signal.
    if (points_[size_t(i)] == value)
        return;
    points_[size_t(i)] = value;
    update();
    emit Changed();
}

void CurveEditor::mouseReleaseEvent(QMouseEvent *)
{
    dragged_ = -1;
}

HistogramView::HistogramView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(128, 60);
}

void HistogramView::SetCounts(const std::array<int, 256> &counts)
{
    counts_ = counts;
    update();
}

void HistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const int highest = *std::max_element(counts_.begin(), counts_.end());
    // With no counts there is nothing to draw, and the division by highest below would be by zero.
    if (highest <= 0)
        return;
    painter.setPen(palette().color(QPalette::Text));
    for (int x = 0; x < width(); ++x) {
        // Each pixel column shows one bin: at width 512 a bin takes two columns, at width 128 only
        // every second bin is shown.
        const int bin = std::min(255, x * 256 / std::max(1, width()));
        // The highest bin gets height() - 1 pixels and half of it gets half that. Working in
        // double keeps large counts from overflowing the product; bars under half a pixel
        // disappear.
        const int bar = int(std::lround(double(counts_[size_t(bin)]) * (height() - 1) / highest));
        if (bar > 0)
            painter.drawLine(x, height() - 1, x, height() - bar);
    }
}
