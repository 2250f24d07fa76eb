#include "platform/controls/SpinEdit.h"

#include <limits>

SpinEdit::SpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // An emptied field reads 0 once editing ends, not the number it held before.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    // Accept "+", "-" and digits; an empty or sign-only text is still being typed.
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (!(c.isDigit() || ((c == '+' || c == '-') && i == 0)))
            return QValidator::Invalid;
    }
    bool ok = false;
    input.toInt(&ok);
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

int SpinEdit::valueFromText(const QString &text) const
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}
