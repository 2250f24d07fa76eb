#include "dialogs/DvdWindow.h"

#include "dialogs/InfoWindow.h"
#include "dialogs/WebAddresses.h"
#include "platform/shell/Shell.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

TFormDVD *FormDVD = nullptr;

TFormDVD::TFormDVD(QWidget *parent) : QDialog(parent)
{
    FormDVD = this;
    InfoWindow::SetUp(this, "FormDVD", "Open DVD", 501, 187);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 485, 122);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Label1 = InfoWindow::AddLabel(Panel1, "Label1", "You can use \"Orbelle\" program to get snapshot from DVD movie.",
                                  {20, 12, 300, 50});
    Label1->setFont(InfoWindow::Arial(16, true));
    Label1->setWordWrap(true);

    InfoButton = InfoWindow::AddButton(Panel1, "InfoButton", "More info ...", {20, 74, 130, 32});
    DownloadButton = InfoWindow::AddButton(Panel1, "DownloadButton", "Download", {162, 74, 130, 32});
    Button1 = InfoWindow::AddCloseButton(this, "Button1", "OK", {204, 145, 92, 32});
    // A stray Enter closes the notice rather than starting a download.
    Button1->setFocus();

    connect(InfoButton, &QPushButton::clicked, this, &TFormDVD::InfoButtonClick);
    connect(DownloadButton, &QPushButton::clicked, this, &TFormDVD::DownloadButtonClick);
}

TFormDVD::~TFormDVD()
{
    if (FormDVD == this)
        FormDVD = nullptr;
}

void TFormDVD::InfoButtonClick()
{
    Shell::OpenUrl(WebAddresses::Maker + "/orbelle.htm");
}

void TFormDVD::DownloadButtonClick()
{
    Shell::OpenUrl(WebAddresses::Maker + "/orbelle_setup.exe");
}
