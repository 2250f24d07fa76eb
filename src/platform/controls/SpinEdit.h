#pragma once
#include <QSpinBox>

// An integer spin edit with no bounds of its own (the whole 32-bit range). Text that is not a
// whole number reads as 0.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);
    // The number the text shows now, even while it is being edited: 0 when it is not a whole
    // number (an empty field included).
    int TextValue() const { return valueFromText(cleanText()); }

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
};
