#include "platform/skin/SkinData.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

// Placeholder: switching records the state and reports the change; no skin is drawn yet.
TSkinData::TSkinData(QObject *parent) : QObject(parent) {}

void TSkinData::SetActive(bool on)
{
    if (on == active_)
        return;
    active_ = on;
    QTimer::singleShot(50, this, &TSkinData::SkinChanged);
}

QColor TSkinData::ButtonFaceColor() const
{
    return QApplication::palette().color(QPalette::Button);
}

void TSkinData::UpdateSkinControl(QWidget *) {}
