#include "dialogs/AboutWindow.h"

#include "dialogs/InfoWindow.h"
#include "dialogs/WebAddresses.h"
#include "platform/controls/HiDpiPixmap.h"
#include "platform/controls/LinkLabel.h"
#include "platform/shell/Shell.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

TFormAbout *FormAbout = nullptr;

namespace {

// The product picture: a strip of film with one frame lifted out of it.
QPixmap productPicture(QSize size)
{
    QPixmap picture = HiDpiPixmap(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x2b, 0x4a, 0x73));
    sky.setColorAt(1, QColor(0x10, 0x1c, 0x2e));
    p.fillRect(QRect(QPoint(), size), sky);

    const QRect strip(24, 40, size.width() - 48, 86);
    p.fillRect(strip, QColor(0x18, 0x18, 0x18));
    p.setBrush(QColor(0xe8, 0xe8, 0xe8));
    p.setPen(Qt::NoPen);
    // At the 360 by 212 used here the strip spans x 24 to 335, so x runs from 30 to 318: 17 holes
    // a row. The 13 below makes up for bottom() being the last pixel inside, so both rows keep 6
    // pixels from the edge.
    for (int x = strip.left() + 6; x + 8 < strip.right(); x += 18) {
        p.drawRect(x, strip.top() + 6, 8, 8);
        p.drawRect(x, strip.bottom() - 13, 8, 8);
    }
    // Four gaps of 10 leave 272 of the strip's 312, so each frame is 90 wide, at x 34, 134 and
    // 234; the remainder widens the right margin.
    const int frameWidth = (strip.width() - 40) / 3;
    for (int i = 0; i < 3; ++i) {
        const QRect frame(strip.left() + 10 + i * (frameWidth + 10), strip.top() + 20, frameWidth, strip.height() - 40);
        // Gradient points are in the painter's coordinates, not relative to the filled rectangle,
        // so each frame needs its own.
        QLinearGradient shade(frame.topLeft(), frame.bottomRight());
        shade.setColorAt(0, QColor(0x6f, 0xa8, 0xdc));
        shade.setColorAt(1, QColor(0xf2, 0xc1, 0x4e));
        p.fillRect(frame, shade);
    }
    // The lifted frame, tilted, in front of the strip's middle.
    p.save();
    p.translate(size.width() / 2.0, strip.bottom() + 22);
    p.rotate(-8);
    // Centred on the origin, so the rotation turns the frame about its own middle.
    const QRect lifted(-58, -40, 116, 80);
    p.setBrush(Qt::white);
    p.drawRect(lifted.adjusted(-5, -5, 5, 5));
    QLinearGradient shade(lifted.topLeft(), lifted.bottomRight());
    shade.setColorAt(0, QColor(0x6f, 0xa8, 0xdc));
    shade.setColorAt(1, QColor(0xf2, 0xc1, 0x4e));
    p.fillRect(lifted, shade);
    p.restore();

    // The pen has been off since the holes were drawn, and text is drawn with the pen: without
    // this the title would not appear.
    p.setPen(Qt::white);
    p.setFont(InfoWindow::Arial(26, true));
    p.drawText(QRect(0, 0, size.width(), 36), Qt::AlignCenter, QStringLiteral("Tessarine"));
    return picture;
}

} // namespace

TFormAbout::TFormAbout(const QString &version, QWidget *parent) : QDialog(parent), version_(version)
{
    FormAbout = this;
    // A title bar without buttons; OK and Esc close the window.
    InfoWindow::SetUp(this, "FormAbout", "About", 380, 505, {});
    using InfoWindow::AddLabel;

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 364, 216);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Image1 = AddLabel(Panel1, "Image1", QString(), {2, 2, 360, 212});
    // Painted at the label's size, so the label must have its geometry first.
    Image1->setPixmap(productPicture(Image1->size()));

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(8, 232, 364, 218);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(2);

    const QFont bold = InfoWindow::Arial(14, true);
    Label1 = AddLabel(Panel2, "Label1", "Product Name :", {14, 14, 110, 20});
    Label1->setFont(InfoWindow::Arial(12));
    LabelProduct = AddLabel(Panel2, "LabelProduct", "Tessarine", {128, 14, 220, 20});
    LabelProduct->setFont(bold);
    Label2 = AddLabel(Panel2, "Label2", "Version :", {14, 40, 110, 20});
    LabelVersion = AddLabel(Panel2, "LabelVersion", version, {128, 40, 220, 20});
    LabelVersion->setFont(bold);

    LabelCopyright = AddLabel(Panel2, "LabelCopyright", "Copyright \u00a9 Holvenor, 2005-", {14, 78, 336, 20});
    // The text ends in a dash and the year is appended: a clock in 2031 gives 2005-2031.
    LabelCopyright->setText(LabelCopyright->text() + QDate::currentDate().toString(QStringLiteral("yyyy")));
    LabelRights = AddLabel(Panel2, "LabelRights", "All rights reserved.", {14, 102, 336, 20});

    Label3 = AddLabel(Panel2, "Label3", "Home Page :", {14, 146, 110, 20});
    LabelHome = InfoWindow::AddLink(Panel2, "LabelHome", WebAddresses::Maker, {128, 146, 220, 20}, bold);
    Label4 = AddLabel(Panel2, "Label4", "Support :", {14, 176, 110, 20});
    LabelSupport = InfoWindow::AddLink(Panel2, "LabelSupport", WebAddresses::SupportMail, {128, 176, 220, 20}, bold);

    Button1 = InfoWindow::AddCloseButton(this, "Button1", "OK", {144, 463, 92, 32});
    Button1->setFocus();

    connect(LabelHome, &LinkLabel::Click, this, &TFormAbout::LabelHomeClick);
    connect(LabelSupport, &LinkLabel::Click, this, &TFormAbout::LabelSupportClick);
}

TFormAbout::~TFormAbout()
{
    // A window constructed later may have taken the pointer over; destroying this one must not
    // clear it.
    if (FormAbout == this)
        FormAbout = nullptr;
}

void TFormAbout::LabelHomeClick()
{
    // Version 3.1 makes the query clickfrom=tessarine_3.1.
    Shell::OpenUrl(WebAddresses::Maker + "/tessarine.htm?clickfrom=tessarine_" + version_);
}

void TFormAbout::LabelSupportClick()
{
    Shell::OpenUrl("mailto:" + WebAddresses::SupportMail + "?subject=Feedback (Tessarine " + version_ + ")");
}
