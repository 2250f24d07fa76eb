#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class LinkLabel;

// The Recommendations window: where to get video codecs, then restart the program.
class TFormRecom : public QDialog {
    Q_OBJECT
public:
    explicit TFormRecom(QWidget *parent = nullptr);
    ~TFormRecom() override;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    LinkLabel *LabelKLite1 = nullptr;
    QLabel *LabelOr = nullptr;
    LinkLabel *LabelKLiteMega = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *LabelSee = nullptr;
    QPushButton *Button1 = nullptr;

    void LabelKLite1Click();
    void LabelKLiteMegaClick();
};

// The Recommendations window while it exists.
extern TFormRecom *FormRecom;
