#pragma once
#include <QColor>
#include <QObject>

class QWidget;

// The skin component: one skin built into the program. Switching it on or off takes effect
// after a short delay and then emits SkinChanged. UI thread only.
class TSkinData : public QObject {
    Q_OBJECT
public:
    enum Option { xoPreview = 1, xoCaptionButtonHint = 2, xoToolbarBK = 4 };

    explicit TSkinData(QObject *parent = nullptr);

    bool Active() const { return active_; }
    // Setting the current value does nothing.
    void SetActive(bool on);
    int Options() const { return options_; }
    void SetOptions(int options) { options_ = options; }
    // The skin's button-face colour.
    QColor ButtonFaceColor() const;
    // Applies the current skin state (on or off) to form and every control in it.
    void UpdateSkinControl(QWidget *form);

signals:
    void SkinChanged();

private:
    bool active_ = false;
    int options_ = xoPreview | xoCaptionButtonHint;
};
