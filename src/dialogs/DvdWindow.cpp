#include "dialogs/DvdWindow.h"

#include "dialogs/InfoWindow.h"
#include "dialogs/WebAddresses.h"
#include "platform/shell/Shell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

TFormDVD *FormDVD = nullptr;

TFormDVD::TFormDVD(QWidget *parent) : QDialog(parent)
{
    FormDVD = this;
    InfoWindow::SetUp(this, "FormDVD", "Open DVD", 501, 187);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 485, 122);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // The sentence in three texts, so a translation can move the name: the first part and the
    // name side by side on the first line, the rest on the second, in the window's own font.
    auto *firstLine = new QWidget(Panel1);
    firstLine->setObjectName(QStringLiteral("PanelFirstLine"));
    firstLine->setGeometry(20, 10, 450, 24);
    Label1 = InfoWindow::AddLabel(firstLine, "Label1", "You can use ", {});
    LabelProduct = InfoWindow::AddLabel(firstLine, "LabelProduct", "\"Orbelle\"", {});
    auto *row = new QHBoxLayout(firstLine);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(Label1);
    row->addWidget(LabelProduct);
    row->addStretch(1);
    Label2 = InfoWindow::AddLabel(Panel1, "Label2", " program to get snapshot from DVD movie.", {20, 36, 450, 24});
    row->activate();

    InfoButton = InfoWindow::AddButton(Panel1, "InfoButton", "More info ...", {20, 74, 130, 32});
    DownloadButton = InfoWindow::AddButton(Panel1, "DownloadButton", "Download", {162, 74, 130, 32});
    Button1 = InfoWindow::AddCloseButton(this, "Button1", "OK", {204, 145, 92, 32});
    // A stray Enter closes the notice rather than starting a download.
    Button1->setFocus();

    connect(InfoButton, &QPushButton::clicked, this, &TFormDVD::InfoButtonClick);
    connect(DownloadButton, &QPushButton::clicked, this, &TFormDVD::DownloadButtonClick);
}

void TFormDVD::showEvent(QShowEvent *event)
{
    // The space that joins the sentence's parts belongs to the text (and to the translations made
    // from it), but where the sentence wraps it would push the second line in by a space.
    const QString second = Label2->text();
    qsizetype blanks = 0;
    while (blanks < second.size() && second.at(blanks).isSpace())
        ++blanks;
    if (blanks > 0)
        Label2->setText(second.mid(blanks));
    QDialog::showEvent(event);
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
