#pragma once
#include <QColor>
#include <QLabel>

// A one-panel status bar: a lowered bevel around left-aligned text, with a settable colour.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);
    QColor Color() const { return color_; }
    void SetColor(const QColor &color);

private:
    QColor color_;
};
