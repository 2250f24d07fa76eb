#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class LinkLabel;

// The About window: product picture, name, version, notices, home page and support links.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // version is shown and goes into both links; the notice gets the current year.
    explicit TFormAbout(const QString &version, QWidget *parent = nullptr);
    ~TFormAbout() override;

    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *LabelProduct = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *LabelVersion = nullptr;
    QLabel *LabelCopyright = nullptr;
    QLabel *LabelRights = nullptr;
    QLabel *Label3 = nullptr;
    LinkLabel *LabelHome = nullptr;
    QLabel *Label4 = nullptr;
    LinkLabel *LabelSupport = nullptr;
    QPushButton *Button1 = nullptr;

    void LabelHomeClick();
    void LabelSupportClick();

private:
    QString version_;
};

// The About window while it is open.
extern TFormAbout *FormAbout;
