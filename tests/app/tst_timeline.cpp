// The timeline bar, the time label and moving through the video with keys and the mouse,
// on the real main window (no video needed: the bar is drawn for a given duration).
#include "ModalHelper.h"
#include "TestEnv.h"
#include "app/MainWindow.h"
#include "settings/Settings.h"
#include "platform/controls/PaintBox.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// Outer window width for which the expected pixels are worked out. The axis has a margin of 35 on
// each side, so it is 1040 - 70 = 970 pixels long and runs from x 35 to 1004. Another width would
// change nearly every expected position.
constexpr int kWidth = 1040;
// The axis and ticks are the toolkit's clGray.
const QColor kGrey(128, 128, 128);

// The colour of the bar where nothing is drawn; the tests take any other colour as a sign of
// drawing.
QColor windowColor(const TForm_Tessarine &w)
{
    return w.palette().color(QPalette::Button);
}

// x positions where a major tick (y 36..43, longer than the minor ones) is drawn.
QList<int> majorTicks(TForm_Tessarine &w)
{
    const QImage &canvas = w.PaintBox1->Canvas();
    QList<int> xs;
    for (int x = 0; x < kWidth; ++x) {
        // Labels end at y 35 and minor ticks begin at y 38, so grey in both of these rows comes
        // from a major tick.
        if (canvas.pixelColor(x, 36) == kGrey && canvas.pixelColor(x, 37) == kGrey)
            xs << x;
    }
    return xs;
}

QList<int> minorTicks(TForm_Tessarine &w)
{
    const QImage &canvas = w.PaintBox1->Canvas();
    QList<int> xs;
    for (int x = 0; x < kWidth; ++x) {
        // Row 38 is grey for both kinds of tick; row 37 is grey for major ones only and rules them
        // out.
        if (canvas.pixelColor(x, 38) == kGrey && canvas.pixelColor(x, 37) != kGrey)
            xs << x;
    }
    return xs;
}

// A tick label's cell: its text at its tick minus 17, as wide as the text, down to the ticks.
struct LabelCell {
    int index;
    QRect box;
    QString text;
};

QList<LabelCell> labelCells(TForm_Tessarine &w, int durationSec, int interval)
{
    const int L = w.OuterWidth() - 70;
    const float P = float(L * (long double)interval / durationSec);
    const QFontMetrics metrics(w.PaintBox1->font());
    QList<LabelCell> cells;
    for (int i = 0; i <= durationSec / interval && i * P < L + 1; ++i) {
        const QString text = TForm_Tessarine::TickLabel(qint64(interval) * i);
        cells.append({i, QRect(int(i * (long double)P + 35 - 17), 20, metrics.horizontalAdvance(text),
                               std::min(metrics.height(), 16)),
                      text});
    }
    return cells;
}

// The bar with every tick and the labels listed in shown, each drawn alone in its cell.
QImage barDrawn(TForm_Tessarine &w, int durationSec, float positionSec, int interval, const QList<int> &shown)
{
    const int W = w.OuterWidth();
    const int L = W - 70;
    const QColor face = w.palette().color(QPalette::Button);
    QImage canvas(w.PaintBox1->Canvas().size(), w.PaintBox1->Canvas().format());
    canvas.fill(Qt::magenta);
    QPainter p(&canvas);
    p.fillRect(QRect(QPoint(0, 10), QPoint(W - 1, 69)), face);
    p.setPen(QPen(kGrey, 1));
    p.drawLine(35, 40, W - 36, 40);
    const int n = durationSec / interval;
    const float P = float(L * (long double)interval / durationSec);
    const float P5 = float(0.2L * P);
    for (int i = 0; i <= n; ++i) {
        const int x = int(i * (long double)P + 35);
        p.drawLine(x, 36, x, 43);
    }
    for (int j = 0; j <= int(qint64(durationSec) * 5 / interval); ++j) {
        if (j % 5 != 0) {
            const int x = int(j * (long double)P5 + 35);
            p.drawLine(x, 38, x, 41);
        }
    }
    p.setFont(w.PaintBox1->font());
    p.setPen(w.palette().color(QPalette::WindowText));
    for (const LabelCell &cell : labelCells(w, durationSec, interval)) {
        if (!shown.contains(cell.index))
            continue;
        p.fillRect(cell.box, face);
        p.drawText(cell.box, Qt::AlignLeft | Qt::AlignTop, cell.text);
    }
    const int markerX = int(L * (long double)positionSec / durationSec) + 35;
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(face);
    p.drawPolygon(QPolygon({QPoint(markerX, 42), QPoint(markerX + 4, 50), QPoint(markerX - 4, 50)}));
    return canvas;
}

// The labels the window shows: those whose cell holds their text as it looks drawn alone.
QList<int> shownLabels(TForm_Tessarine &w, int durationSec, int interval)
{
    const QImage &canvas = w.PaintBox1->Canvas();
    const QColor face = w.palette().color(QPalette::Button);
    QList<int> shown;
    for (const LabelCell &cell : labelCells(w, durationSec, interval)) {
        QImage alone(cell.box.size(), canvas.format());
        alone.fill(face);
        QPainter p(&alone);
        p.setFont(w.PaintBox1->font());
        p.setPen(w.palette().color(QPalette::WindowText));
        p.drawText(alone.rect(), Qt::AlignLeft | Qt::AlignTop, cell.text);
        p.end();
        // A label at the right end may run off the canvas: the part on it counts.
        const QRect onCanvas = cell.box.intersected(canvas.rect());
        if (!onCanvas.isEmpty() && canvas.copy(onCanvas) == alone.copy(onCanvas.translated(-cell.box.topLeft())))
            shown << cell.index;
    }
    return shown;
}

// Cuts out rows 10 to 69, the ones barDrawnInFull() paints; its other rows are still magenta and
// would never match.
QImage band(const QImage &canvas)
{
    return canvas.copy(0, 10, canvas.width(), 60);
}

} // namespace

class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void intervalsAndTicks_data();
    void intervalsAndTicks();
    void labelsStartAtTheirTicks();
    void markerFollowsThePosition();
    void formatTime_data();
    void formatTime();
    void arrowKeySteps_data();
    void arrowKeySteps();
    void keysReachTheWindowFromASpinEdit();
    void pressesOnTheBar_data();
    void pressesOnTheBar();
    void dragEndsWhenItLeavesTheBar();
    void nothingIsDrawnBeforeAVideo();
    void axisIsClGray();
    void pressWithAHugeDuration();
    void labelsNeverRunTogether_data();
    void labelsNeverRunTogether();
    void hugeDurationKeepsItsLabelsReadable();
    void resizeRedrawsTheBar();
    void menuKeysDoNotReachTheWindow();

private:
    void prepare(int durationSec, float positionSec = 0);
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

void TestTimeline::initTestCase()
{
    env_ = new TestEnv;
}

void TestTimeline::init()
{
    w_ = new TForm_Tessarine;
    Settings.FirstStart = false; // no first-start dialog in the way
    w_->resize(kWidth, 640);
    // The bar is laid out from the outer width, so the expected pixels hold only if it is exactly
    // kWidth. This stops a test early when the window takes another size.
    QCOMPARE(w_->OuterWidth(), kWidth);
}

void TestTimeline::cleanup()
{
    delete w_;
    w_ = nullptr;
}

// Drawing comes last because it uses the three fields set before it. VideoOpened has to be true,
// or the bar stays empty.
void TestTimeline::prepare(int durationSec, float positionSec)
{
    w_->DurationSec = durationSec;
    w_->PositionSec = positionSec;
    w_->VideoOpened = true;
    w_->DrawTimeline();
}

void TestTimeline::intervalsAndTicks_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("firstTicks");
    QTest::addColumn<int>("majorCount");

    // The axis of 970 pixels holds 60 / 5 = 12 intervals of 80.83 pixels, which gives 13 major
    // ticks. The second one lies at 35 + 80.83, cut to 115. The list names only the first ticks;
    // the count covers the rest.
    QTest::newRow("60 s") << 60 << 5 << QList<int>{35, 115, 196, 277, 358} << 13;
    QTest::newRow("3 s") << 3 << 1 << QList<int>{35, 358, 681, 1005} << 4;
    QTest::newRow("45 s") << 45 << 5 << QList<int>{35} << 10;
    QTest::newRow("one hour") << 3600 << 300 << QList<int>{35} << 13;
    QTest::newRow("ten hours") << 36000 << 1800 << QList<int>{35, 83, 132, 180} << 21;
    // Only five whole intervals of 18000 s fit, so there are six ticks and a stretch without a
    // label at the end.
    QTest::newRow("100000 s") << 100000 << 18000 << QList<int>{35} << 6;
}

void TestTimeline::intervalsAndTicks()
{
    QFETCH(int, duration);
    QFETCH(int, interval);
    QFETCH(QList<int>, firstTicks);
    QFETCH(int, majorCount);

    prepare(duration);
    QCOMPARE(w_->ChooseTickInterval(), interval);
    QCOMPARE(w_->BarMargin, 35);
    QCOMPARE(w_->BarAxisY, 40);
    QCOMPARE(w_->MarkerHalf, 4);
    QVERIFY(qAbs(w_->TickScale - 21.7755f) < 0.001f);
    const QList<int> ticks = majorTicks(*w_);
    QCOMPARE(ticks.size(), majorCount);
    QCOMPARE(ticks.mid(0, firstTicks.size()), firstTicks);
    if (duration == 3) {
        // Four minor ticks between two major ones, every 64.67 pixels.
        QCOMPARE(minorTicks(*w_).mid(0, 4), (QList<int>{99, 164, 229, 293}));
    }
}

void TestTimeline::labelsStartAtTheirTicks()
{
    QCOMPARE(TForm_Tessarine::TickLabel(0), QString("0:00:00"));
    QCOMPARE(TForm_Tessarine::TickLabel(45), QString("0:00:45"));
    QCOMPARE(TForm_Tessarine::TickLabel(300), QString("0:05:00"));
    QCOMPARE(TForm_Tessarine::TickLabel(3600), QString("1:00:00"));
    QCOMPARE(TForm_Tessarine::TickLabel(1800), QString("0:30:00"));
    QCOMPARE(TForm_Tessarine::TickLabel(36000), QString("10:00:00"));

    // The text of the label at 5 s starts at x 98 (its tick at 115, minus 17).
    prepare(60);
    const QImage &canvas = w_->PaintBox1->Canvas();
    // Looks for any pixel that differs from the background, which works for any font. The range
    // leaves out x1, and the rows stop above the ticks.
    auto inkIn = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 20; y < 35; ++y)
                if (canvas.pixelColor(x, y) != windowColor(*w_))
                    return true;
        return false;
    };
    QVERIFY(inkIn(98, 110));
    // The gap between the end of the first label and the start of the second at 98.
    QVERIFY(!inkIn(92, 97));
    QVERIFY(inkIn(18, 30));
}

void TestTimeline::markerFollowsThePosition()
{
    prepare(60, 30);
    QCOMPARE(w_->MarkerX, 520);
    const QImage before = w_->PaintBox1->Canvas().copy();
    QVERIFY(before.pixelColor(520, 47) != windowColor(*w_));
    QCOMPARE(before.pixelColor(540, 47), windowColor(*w_));

    // Moving it erases the old triangle and leaves exactly one.
    w_->PositionSec = 33;
    w_->MoveMarker();
    const QImage &after = w_->PaintBox1->Canvas();
    QCOMPARE(w_->MarkerX, 35 + 533);
    QCOMPARE(after.pixelColor(520, 47), windowColor(*w_));
    QVERIFY(after.pixelColor(568, 47) != windowColor(*w_));
    w_->PositionSec = 30;
    w_->MoveMarker();
    QCOMPARE(w_->PaintBox1->Canvas(), before);

    // A length of 60.6 s has a bar of 60 (whole seconds): in the last 0.6 s the marker stays at
    // the axis' end, x = W - 35, drawn and moved alike.
    const int end = w_->OuterWidth() - 35;
    prepare(60, 60.5f);
    QCOMPARE(w_->MarkerX, end);
    w_->PositionSec = 30;
    w_->MoveMarker();
    w_->PositionSec = 60.6f;
    w_->MoveMarker();
    QCOMPARE(w_->MarkerX, end);
    QVERIFY(w_->PaintBox1->Canvas().pixelColor(end, 47) != windowColor(*w_));
}

void TestTimeline::formatTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00.00.00";
    QTest::newRow("3725") << 3725 << "01.02.05";
    // Hours are not wrapped into days and may take more than two digits.
    QTest::newRow("100 hours") << 360000 << "100.00.00";
    QTest::newRow("59") << 59 << "00.00.59";
}

void TestTimeline::formatTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(TForm_Tessarine::FormatTime(seconds), text);
}

void TestTimeline::arrowKeySteps_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<float>("expected");

    QTest::newRow("60 s right") << 60 << 10.0f << int(Qt::Key_Right) << 11.0f;
    QTest::newRow("60 s left") << 60 << 10.0f << int(Qt::Key_Left) << 9.0f;
    QTest::newRow("hour left clamps") << 3600 << 20.0f << int(Qt::Key_Left) << 0.0f;
    QTest::newRow("hour right clamps") << 3600 << 3590.0f << int(Qt::Key_Right) << 3600.0f;
    QTest::newRow("hour right") << 3600 << 100.0f << int(Qt::Key_Right) << 160.0f;
    // One-second ticks (a fifth of them is 0 s): a second at a time, within the length.
    QTest::newRow("3 s right") << 3 << 1.5f << int(Qt::Key_Right) << 2.5f;
    QTest::newRow("3 s right clamps") << 3 << 2.5f << int(Qt::Key_Right) << 3.0f;
    QTest::newRow("3 s left clamps") << 3 << 0.5f << int(Qt::Key_Left) << 0.0f;
    QTest::newRow("20 s right") << 20 << 10.0f << int(Qt::Key_Right) << 11.0f;
    QTest::newRow("20 s left") << 20 << 10.0f << int(Qt::Key_Left) << 9.0f;
    QTest::newRow("ten hours steps 60") << 36000 << 1000.0f << int(Qt::Key_Left) << 940.0f;
}

void TestTimeline::arrowKeySteps()
{
    QFETCH(int, duration);
    QFETCH(float, start);
    QFETCH(int, key);
    QFETCH(float, expected);
    prepare(duration, start);
    // Shift is held here, while other tests send the plain key; the step is the same.
    QTest::keyClick(w_, Qt::Key(key), Qt::ShiftModifier);
    QCOMPARE(w_->PositionSec, expected);
}

void TestTimeline::keysReachTheWindowFromASpinEdit()
{
    w_->show();
    QVERIFY(QTest::qWaitForWindowActive(w_));
    prepare(60, 10);
    w_->TrackBarZoom->setFocus();
    // The cast gives both sides the same type, which QCOMPARE requires. Keyboard focus also needs
    // an active window, hence the wait above.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w_->TrackBarZoom));
    // Sent to the spin box and not to the window. The window must act on the key although the spin
    // box has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(w_->PositionSec, 11.0f);
    // Space toggles Play/Pause once per press.
    QVERIFY(!w_->Playing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // If one press were handled twice, by the control and by the window, the state would already
    // be back to not playing.
    QVERIFY(w_->Playing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!w_->Playing());
}

void TestTimeline::pressesOnTheBar_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<float>("expected");
    // The prepared position is 12, so a row expecting 12 means that the press was ignored. Here
    // (520 - 35) x 60 / 970 gives 30.
    QTest::newRow("middle") << 520 << 40 << 30.0f;
    // The area that takes presses reaches a little beyond the axis. There the result is clamped,
    // so x 31 gives 0 and not a negative time.
    QTest::newRow("x 31 clamps to start") << 31 << 40 << 0.0f;
    QTest::newRow("W-31 clamps to end") << kWidth - 31 << 40 << 60.0f;
    QTest::newRow("x 29 outside") << 29 << 40 << 12.0f;
    QTest::newRow("y 57 outside") << 520 << 57 << 12.0f;
    QTest::newRow("y 56 inside") << 520 << 56 << 30.0f;
    QTest::newRow("y 31 outside") << 520 << 31 << 12.0f;
}

void TestTimeline::pressesOnTheBar()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(float, expected);
    prepare(60, 12);
    QTest::mousePress(w_->PaintBox1, Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(w_->PositionSec, expected);
    QTest::mouseRelease(w_->PaintBox1, Qt::LeftButton, {}, QPoint(x, y));
    QVERIFY(!w_->Dragging);
    // The right button does nothing.
    w_->PaintBox1MouseDown(Qt::RightButton, {}, 520, 40);
    // A right press at 520 would give 30 if it moved the position, so the rows that expect another
    // value are the ones that prove this.
    QCOMPARE(w_->PositionSec, expected);
}

void TestTimeline::dragEndsWhenItLeavesTheBar()
{
    prepare(60, 0);
    w_->PaintBox1MouseDown(Qt::LeftButton, {}, 520, 40);
    QVERIFY(w_->Dragging);
    w_->PaintBox1MouseMove({}, 358, 45);
    // x 358 lies 323 pixels into the axis, about 19.98 s. The comparison with float is close, so
    // the expected value is worked out in double and narrowed once at the end.
    QCOMPARE(w_->PositionSec, float((323 * 60) / 970.0));
    w_->PaintBox1MouseMove({}, 400, 70); // off the bar vertically
    QVERIFY(!w_->Dragging);
    const float left = w_->PositionSec;
    w_->PaintBox1MouseMove({}, 700, 40); // back on it, button still held
    // Leaving the bar ends the drag for good; moving back does not resume it without a new press.
    QCOMPARE(w_->PositionSec, left);
}

void TestTimeline::nothingIsDrawnBeforeAVideo()
{
    w_->show();
    // Growing the window makes it lay out and repaint the bar, which must stay empty while no
    // video is open.
    w_->resize(kWidth + 100, 640);
    QTest::qWait(50);
    const QImage &canvas = w_->PaintBox1->Canvas();
    for (int x = 0; x < kWidth; x += 7)
        QCOMPARE(canvas.pixelColor(x, 40), windowColor(*w_));
    QCOMPARE(w_->LabelTime->text(), QString("00.00.00"));
    QCOMPARE(w_->ChooseTickInterval(), 1);
    // Before a video the arrow keys step by nothing.
    QTest::keyClick(w_, Qt::Key_Right);
    // The window starts with a duration of 1, for which the key step in whole seconds is 0.
    QCOMPARE(w_->PositionSec, 0.0f);

    // Steps move the position but leave the bar empty: no marker at x 0, 104, 208, ...
    for (int i = 0; i < 3; ++i)
        w_->ButtonRight1->click();
    QTest::keyClick(w_, Qt::Key_Left);
    w_->ButtonLeft1->click();
    QTest::qWait(50);
    // Checks the whole canvas and not just the axis row, since a stray marker could be anywhere
    // along the bar. The first drawn pixel ends the test and is reported.
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixelColor(x, y) != windowColor(*w_))
                QFAIL(qPrintable(QString("pixel (%1, %2) drawn").arg(x).arg(y)));
        }
    }
}

void TestTimeline::axisIsClGray()
{
    prepare(60);
    const QImage &canvas = w_->PaintBox1->Canvas();
    // Includes both ends of the axis, x 35 and 1004. The colour is written out so that a change of
    // kGrey cannot hide a wrong one.
    for (int x : {35, 100, 500, kWidth - 36})
        QCOMPARE(canvas.pixelColor(x, 40), QColor(128, 128, 128));
}

void TestTimeline::pressWithAHugeDuration()
{
    // A damaged header can claim any duration: (x - 35) x duration leaves int's range.
    prepare(2147483647);
    QTest::mousePress(w_->PaintBox1, Qt::LeftButton, {}, QPoint(520, 40));
    // 485 of 970 pixels is the middle, so half the duration is expected, although the product on
    // the way is about 10 to the 12th.
    QCOMPARE(w_->PositionSec, float(485 * 2147483647.0L / 970));
    QTest::mouseRelease(w_->PaintBox1, Qt::LeftButton, {}, QPoint(520, 40));
}

void TestTimeline::labelsNeverRunTogether_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("fontPixels");
    for (const int width : {500, 1024, 1040, 1920}) {
        for (const int duration : {1, 3, 20, 45, 60, 61, 299, 600, 3599, 3600, 5400, 7200, 36000, 86400, 100000})
            QTest::addRow("%d px, %d s", width, duration) << width << duration << 14;
    }
    // Wider glyphs than the window font's, as another font or size gives them.
    for (const int duration : {20, 60, 36000})
        QTest::addRow("1024 px, %d s, 20 px font", duration) << 1024 << duration << 20;
}

void TestTimeline::labelsNeverRunTogether()
{
    // Every tick is drawn; a label is left out exactly where it would cover or touch (come
    // within a space of) the last one shown, and nothing else is on the bar.
    QFETCH(int, width);
    QFETCH(int, duration);
    QFETCH(int, fontPixels);
    QFont font = w_->PaintBox1->font();
    font.setPixelSize(fontPixels);
    w_->PaintBox1->setFont(font);
    w_->resize(width - (w_->OuterWidth() - w_->width()), 640);
    QCOMPARE(w_->OuterWidth(), width);
    const float position = duration * 0.37f;
    prepare(duration, position);
    const int interval = w_->ChooseTickInterval();
    const QList<int> shown = shownLabels(*w_, duration, interval);
    QCOMPARE(band(w_->PaintBox1->Canvas()), band(barDrawn(*w_, duration, position, interval, shown)));

    const QList<LabelCell> cells = labelCells(*w_, duration, interval);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), 0);
    const int gap = QFontMetrics(font).horizontalAdvance(' ');
    int last = 0;
    for (const LabelCell &cell : cells.mid(1)) {
        if (cell.box.left() >= width)
            break;
        const bool clear = cell.box.left() >= cells[last].box.right() + 1 + gap;
        QVERIFY2(shown.contains(cell.index) == clear, qPrintable(cell.text));
        if (clear)
            last = cell.index;
    }
    // The 20-second clip at the window's own width keeps most of its labels.
    if (duration == 20 && fontPixels == 14 && width == 1024)
        QVERIFY(shown.size() >= 10);
}

void TestTimeline::hugeDurationKeepsItsLabelsReadable()
{
    // A damaged header claiming 68 years puts a 5-hour tick every 0.008 pixels. The bar is one
    // grey band of ticks, and the first label is not buried under the 119 000 after it.
    prepare(60);
    // The area where the label at 0 begins: 35 - 17 = 18 across, and the 16 rows above the ticks.
    // The label reads the same for every duration, so its picture can be compared.
    const QImage firstLabel = w_->PaintBox1->Canvas().copy(18, 20, 40, 16);
    prepare(2147483647);
    const QImage &canvas = w_->PaintBox1->Canvas();
    QCOMPARE(canvas.copy(18, 20, 40, 16), firstLabel);
    // Row 36 is reached by major ticks only, so grey at these samples shows that they cover the
    // bar.
    for (int x = 35; x < kWidth - 35; x += 97)
        QCOMPARE(canvas.pixelColor(x, 36), kGrey);
}

void TestTimeline::resizeRedrawsTheBar()
{
    w_->show();
    prepare(60, 30);
    QCOMPARE(w_->ChooseTickInterval(), 5);
    w_->resize(600 - (w_->OuterWidth() - w_->width()), 640);
    // Retried because a shown window may take its new size only later; the checks below need the
    // redrawn bar.
    QTRY_COMPARE(w_->OuterWidth(), 600);
    // L = 530: 60 s no longer fit in 5-second steps of about 44.5 pixels.
    QCOMPARE(w_->ChooseTickInterval(), 10);
    // 530 x 10 / 60 is 88.33 pixels per interval, which puts the ticks at 35, 123 and 211.
    QCOMPARE(majorTicks(*w_).mid(0, 3), (QList<int>{35, 123, 211}));
    // The position is still 30 s, but the marker moves to the middle of the shorter axis: 265 +
    // 35.
    QCOMPARE(w_->MarkerX, 300);
}

void TestTimeline::menuKeysDoNotReachTheWindow()
{
    w_->show();
    QVERIFY(QTest::qWaitForWindowActive(w_));
    prepare(60, 10);
    QVERIFY(!w_->Playing());

    // Alt alone puts the menu bar into keyboard mode: it takes the focus and the arrows.
    QTest::keyClick(w_, Qt::Key_Alt);
    // The focus must really be on the menu bar before keys are sent, or they would go to the
    // window and move the position.
    QTRY_VERIFY(qobject_cast<QMenuBar *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(w_->PositionSec, 10.0f);
    QVERIFY(!w_->Playing());
    // Leaves the menu bar's keyboard mode, so that the popup below is tested on its own.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // An open menu takes the keys as well.
    w_->File1->popup(w_->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QCOMPARE(w_->PositionSec, 10.0f);
    QApplication::activePopupWidget()->close();

    // Back in the window the keys work again.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    w_->activateWindow();
    QTest::keyClick(w_, Qt::Key_Right);
    // Shows that the menus held the keys back only while they were active.
    QCOMPARE(w_->PositionSec, 11.0f);
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in this
// source file, so the code moc generates for it is included below.
QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
