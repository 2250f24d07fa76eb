#pragma once
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QStyle;
class QTimer;
class QWidget;

// The skin component: one skin built into the program ("Steel": a steel-blue palette and a
// style that paints buttons, group boxes, menus and tool buttons in it), applied to the whole
// application, so windows opened later are skinned too. UI thread only.
class TSkinData : public QObject {
    Q_OBJECT
public:
    enum Option { xoPreview = 1, xoCaptionButtonHint = 2, xoToolbarBK = 4 };

    // Milliseconds between a switch and the moment it takes effect.
    static constexpr int SwitchDelay = 100;

    explicit TSkinData(QObject *parent = nullptr);
    // Takes the skin off the application if it is on.
    ~TSkinData() override;

    bool Active() const { return active_; }
    // Switches the skin on or off. The change is applied SwitchDelay ms later, from the event
    // loop, and then SkinChanged is emitted. Setting the current value does nothing.
    void SetActive(bool on);
    int Options() const { return options_; }
    void SetOptions(int options) { options_ = options; }
    // The skin's button-face colour (whether or not the skin is on).
    QColor ButtonFaceColor() const;
    // Re-polishes form and every control in it, so each shows the current skin state.
    void UpdateSkinControl(QWidget *form);

    // The skin's application palette, and the one its menus and menu bars use.
    static QPalette SkinPalette();
    static QPalette MenuPalette();

signals:
    void SkinChanged();

private:
    void applyPending();
    void putOn();
    void takeOff();

    bool active_ = false;   // the state asked for
    bool applied_ = false;  // the state the application shows
    int options_ = xoPreview | xoCaptionButtonHint;
    QTimer *delay_ = nullptr;
    // What the application had before the skin went on, given back when it goes off. The old
    // style is kept alive (the application would delete it on setStyle) by parenting it here.
    QPointer<QStyle> savedStyle_;
    QPalette savedPalette_;
};
