// The timeline bar under the toolbar and the time label.
#include "app/MainWindow.h"

#include "platform/controls/PaintBox.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/playback/VideoGraph.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <limits>

namespace {

constexpr int kBandTop = 10;
// The toolkit's named grey, RGB (128, 128, 128).
constexpr QColor kClGray = QColor(128, 128, 128);
constexpr int kBandBottom = 70;

// Major tick intervals, smallest first, with the largest s = DurationSec / TickScale each allows.
struct TickStep {
    float maxScaled;
    int interval;
};
constexpr TickStep kTickSteps[] = {{1, 1},     {5, 5},     {10, 10},     {15, 15},     {30, 30},    {60, 60},
                                   {300, 300}, {600, 600}, {900, 900},  {1800, 1800}, {3600, 3600}};
constexpr int kLongestInterval = 18000;

QString twoDigits(int v)
{
    return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v);
}

// The marker triangle, drawn with the not-xor mix so drawing it twice restores the pixels.
void drawMarker(QImage &canvas, int x, const QColor &inside)
{
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(inside);
    p.drawPolygon(QPolygon({QPoint(x, 42), QPoint(x + 4, 50), QPoint(x - 4, 50)}));
}

} // namespace

void TForm_Tessarine::DrawTimeline()
{
    if (DurationSec == 0)
        DurationSec = 1;
    const int W = OuterWidth();
    MarkerHalf = 4;
    BarMargin = 35;
    const int L = W - 70;
    TickScale = float(L * 22 * (1.0L / 980));
    const int interval = ChooseTickInterval();
    const int n = DurationSec / interval;
    const float P = float(L * (long double)interval / DurationSec);
    const float P5 = float(0.2L * P);

    PaintBox1->EnsureCanvas(W, PaintBox1->height());
    QImage &canvas = PaintBox1->Canvas();
    const QColor windowColor = palette().color(QPalette::Button);
    {
        QPainter p(&canvas);
        p.fillRect(QRect(QPoint(0, kBandTop), QPoint(W - 1, kBandBottom - 1)), windowColor);
        p.setPen(QPen(kClGray, 1));
        BarAxisY = (kBandTop + kBandBottom) / 2;
        p.drawLine(35, BarAxisY, W - 35 - 1, BarAxisY);
        // Ticks closer than a pixel fill every column between the first and the last: one
        // stroke draws the same pixels as the thousands a damaged header's length would ask for.
        if (P >= 1) {
            for (int i = 0; i <= n; ++i) {
                const int x = int(i * (long double)P + 35);
                p.drawLine(x, 36, x, 43);
            }
        } else {
            p.fillRect(QRect(QPoint(35, 36), QPoint(int(n * (long double)P + 35), 43)), kClGray);
        }
        const int minorCount = int(qint64(DurationSec) * 5 / interval);
        if (P5 >= 1) {
            for (int j = 0; j <= minorCount; ++j) {
                if (j % 5 == 0)
                    continue;
                const int x = int(j * (long double)P5 + 35);
                p.drawLine(x, 38, x, 41);
            }
        } else if (minorCount > 0) {
            p.fillRect(QRect(QPoint(35, 38), QPoint(int(minorCount * (long double)P5 + 35), 41)), kClGray);
        }
        p.setFont(PaintBox1->font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(p.font());
        // A label is left out where it would cover or touch the one before it (a space's width
        // apart at least): the bar then shows fewer labels, each readable, rather than a run of
        // digits such as "0:00:000:00:01". Ticks are at least 980 / 22 pixels apart, which a
        // label in a wide font or at a large size can exceed.
        const int labelGap = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
        int freeFrom = std::numeric_limits<int>::min();
        for (int i = 0; i <= n; ++i) {
            const int left = int(i * (long double)P + 35 - 17);
            if (left < freeFrom) {
                // Straight to the tick just before the free space; the test above then finds
                // the first that starts in it.
                const long double before = (freeFrom - 35 + 17) / (long double)P - 2;
                i = std::max(i, int(std::min<long double>(before, n)));
                continue;
            }
            if (left >= W)
                break;
            const QString label = TickLabel(qint64(interval) * i);
            // The label's opaque cell stops short of the ticks below it.
            const QRect box(left, 20, metrics.horizontalAdvance(label), std::min(metrics.height(), 36 - 20));
            p.fillRect(box, windowColor);
            p.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
            freeFrom = left + box.width() + labelGap;
        }
    }
    MarkerX = MarkerXOn(W);
    drawMarker(canvas, MarkerX, windowColor);
    PaintBox1->Invalidate();
}

int TForm_Tessarine::ChooseTickInterval()
{
    if (TickScale == 0)
        return 1;
    const float s = float(DurationSec) / TickScale;
    for (const TickStep &step : kTickSteps) {
        if (s <= step.maxScaled)
            return step.interval;
    }
    return kLongestInterval;
}

int TForm_Tessarine::MarkerXOn(int W) const
{
    // The bar ends at the last whole second of the length: in the fraction after it (and after
    // the end) the marker stays at the bar's end instead of leaving it, and out of sight.
    const long double shown = std::clamp<long double>(PositionSec, 0, DurationSec);
    return int((W - 2 * BarMargin) * shown / DurationSec) + BarMargin;
}

void TForm_Tessarine::MoveMarker()
{
    // Until a video has been opened the bar is not drawn, and neither is a marker on it.
    const bool drawn = VideoOpened;
    const QColor windowColor = palette().color(QPalette::Button);
    if (drawn)
        drawMarker(PaintBox1->Canvas(), MarkerX, windowColor);
    if (DurationSec == 0) {
        PaintBox1->Invalidate();
        return;
    }
    MarkerX = MarkerXOn(OuterWidth());
    if (drawn)
        drawMarker(PaintBox1->Canvas(), MarkerX, windowColor);
    PaintBox1->Invalidate();
}

void TForm_Tessarine::RefreshPosition()
{
    if (MediaPlayerMode)
        PositionSec = float(MediaPlayer1->Position() * 0.001L);
    else
        PositionSec = float(DShow->GetPosition() * 0.0000001L);
    LabelTime->setText(FormatTime(qint32(PositionSec)));
    MoveMarker();
}

QString TForm_Tessarine::TickLabel(qint64 t)
{
    const qint64 hours = t / 3600;
    const qint64 minutes = (t - hours * 3600) / 60;
    return QString::number(hours) + ':' + twoDigits(int(minutes)) + ':' + twoDigits(int(t % 60));
}

QString TForm_Tessarine::FormatTime(qint32 p)
{
    qint32 m = p / 60;
    const qint32 h = m / 60;
    m = m - 60 * h;
    const qint32 s = p - 3600 * h - 60 * m;
    auto part = [](qint32 v) {
        const QString text = QString::number(v);
        return text.size() == 1 ? QStringLiteral("0") + text : text;
    };
    return part(h) + '.' + part(m) + '.' + part(s);
}

void TForm_Tessarine::Timer1Timer()
{
    if (DurationSec == 0)
        return;
    RefreshPosition();
}
