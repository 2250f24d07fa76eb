#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

// A small window that floats like a tooltip: a picture with a line of text under it. It takes
// neither the focus nor the keys nor the mouse, so the window under it goes on working.
class PicturePopup : public QWidget {
    Q_OBJECT
public:
    explicit PicturePopup(QWidget *parent = nullptr);

    // Shows picture and caption with the popup's bottom edge centred just above anchor (global
    // coordinates), kept on anchor's screen.
    void ShowAbove(const QPoint &anchor, const QImage &picture, const QString &caption);
    QImage Picture() const { return picture_; }
    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    QString caption_;
};
