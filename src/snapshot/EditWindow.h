#pragma once
#include <QImage>

class QWidget;
class TLangChanger;

// The Edit window: lets the user touch up a copy of picture before it is saved. Returns true
// when the user chose to save, with the edited picture in result.
bool EditBeforeSaving(QWidget *owner, TLangChanger *lang, const QImage &picture, QImage &result);
