#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The DVD notice: this program does not read DVD discs; the maker's Orbelle does. Its two
// buttons open Orbelle's page and installer and leave the notice open.
class TFormDVD : public QDialog {
    Q_OBJECT
public:
    explicit TFormDVD(QWidget *parent = nullptr);
    ~TFormDVD() override;

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *LabelProduct = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *InfoButton = nullptr;
    QPushButton *DownloadButton = nullptr;
    QPushButton *Button1 = nullptr;

    void InfoButtonClick();
    void DownloadButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// The DVD notice while it exists.
extern TFormDVD *FormDVD;
