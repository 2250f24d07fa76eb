#pragma once
#include <QColor>
#include <QLabel>

// A one-panel status bar: a lowered bevel around left-aligned text, with a settable colour.
// Its normal colour is the current palette's button face, followed through palette changes (a
// skin switched on or off); a colour set to anything else stays until it is set again.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);
    // The colour the panel shows now.
    QColor Color() const;
    void SetColor(const QColor &color);
    // Pixels at the right end kept clear of the text (for a label laid over them); a text too
    // long for the rest ends in an ellipsis there. 0 by default.
    void SetRightReserve(int pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_; // invalid: the palette's button face
    int rightReserve_ = 0;
};
