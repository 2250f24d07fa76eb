#pragma once
#include <QLabel>

// A label that works as a link: blue, a hand cursor, and a click signal (the font, underlined
// as a rule, is the caller's). Its text is
// plain text, so a translation replaces it like any other caption.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool pressed_ = false;
};
