#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

// "Go to frame": one field for a frame number (0 is the first frame, counted in display order
// as tessarine-snap's --frame counts), OK and Cancel. The caller sets the range and the number
// shown, runs exec() and reads Frame() back on Accepted.
class TFormGoToFrame : public QDialog {
    Q_OBJECT
public:
    explicit TFormGoToFrame(QWidget *parent = nullptr);

    // frames: how many frames the video has (at least 1); current: the number shown at first.
    void SetFrames(qint64 frames, qint64 current);
    qint64 Frame() const;

    QLabel *LabelFrame = nullptr;
    QSpinBox *EditFrame = nullptr;
    QLabel *LabelRange = nullptr; // "0 - N"
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;
};
