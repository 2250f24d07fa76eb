#pragma once
#include <QFrame>

// A bevel drawn as a line along its bottom edge, sunk into the surface.
class BottomBevel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};
