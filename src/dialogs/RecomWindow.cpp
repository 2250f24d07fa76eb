/*
 * Builds a two-step notice, with a pair of download links in the first box and a restart reminder
 * in the second, and opens a web page when a link is clicked. The constructor creates all widgets
 * through the InfoWindow helpers and connects the links last. FormRecom points to the newest
 * window and is cleared by that window's destructor; it does not own it.
 */
#include "dialogs/RecomWindow.h"

#include "dialogs/InfoWindow.h"
#include "dialogs/WebAddresses.h"
#include "platform/controls/LinkLabel.h"
#include "platform/shell/Shell.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

TFormRecom *FormRecom = nullptr;

TFormRecom::TFormRecom(QWidget *parent) : QDialog(parent)
{
    FormRecom = this;
    InfoWindow::SetUp(this, "FormRecom", "Recommendations", 443, 286);
    using InfoWindow::AddLabel;
    using InfoWindow::AddLink;

    GroupBox1 = new QGroupBox(QStringLiteral("[ 1 ]"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The box leaves 8 pixels on both sides of the 443-pixel client area: 8 + 427 + 8.
    GroupBox1->setGeometry(8, 8, 427, 92);
    Label1 = AddLabel(GroupBox1, "Label1", "Download and install the latest video codecs (free).", {14, 26, 405, 20});
    // The links and the "or" between them sit side by side whatever length a translation gives them.
    auto *links = new QWidget(GroupBox1);
    links->setObjectName(QStringLiteral("PanelLinks"));
    links->setGeometry(14, 56, 405, 24);
    const QFont linkFont = InfoWindow::Arial(15);
    // The empty rectangle is a placeholder: the row layout below positions both links and the word
    // between them.
    LabelKLite1 = AddLink(links, "LabelKLite1", "K-Lite Codec Pack", {}, linkFont);
    LabelOr = AddLabel(links, "LabelOr", "or", {});
    LabelKLiteMega = AddLink(links, "LabelKLiteMega", "K-Lite Mega Codec", {}, linkFont);
    auto *row = new QHBoxLayout(links);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(LabelKLite1);
    row->addWidget(LabelOr);
    row->addWidget(LabelKLiteMega);
    // The stretch takes the width left over, so the three widgets stay packed at the left edge.
    row->addStretch(1);
    // Applies the layout at once, so the widgets have their real positions before the window is
    // shown.
    row->activate();

    GroupBox2 = new QGroupBox(QStringLiteral("[ 2 ]"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 108, 427, 58);
    Label2 = AddLabel(GroupBox2, "Label2", "Restart this program.", {14, 28, 405, 20});

    LabelSee = AddLabel(this, "LabelSee", "You can find this dialog: Help | Recommendations", {14, 186, 421, 20});

    Button1 = InfoWindow::AddCloseButton(this, "Button1", "OK", {175, 240, 92, 32});
    Button1->setFocus();

    connect(LabelKLite1, &LinkLabel::Click, this, &TFormRecom::LabelKLite1Click);
    connect(LabelKLiteMega, &LinkLabel::Click, this, &TFormRecom::LabelKLiteMegaClick);
}

TFormRecom::~TFormRecom()
{
    // If a second window was created meanwhile, FormRecom points to that one and must survive the
    // end of this one.
    if (FormRecom == this)
        FormRecom = nullptr;
}

// The click leaves the window open, so the other link can still be used.
void TFormRecom::LabelKLite1Click()
{
    Shell::OpenUrl(WebAddresses::CodecSite + "/download/K_Lite_Codec_Pack.htm");
}

void TFormRecom::LabelKLiteMegaClick()
{
    Shell::OpenUrl(WebAddresses::CodecSite + "/download/K_Lite_Mega_Codec_Pack.htm");
}
