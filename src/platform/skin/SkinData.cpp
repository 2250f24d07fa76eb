#include "platform/skin/SkinData.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

// The skin is a style plus a palette rather than a style sheet: with an application style sheet
// Qt 6.4 stops handing a window's font down to controls nested in group boxes or frames, so the
// dialogs' Arial would fall back to the default font wherever the skin is on.

namespace {

const QColor kWindow(0xd3, 0xdc, 0xe7);
const QColor kButtonFace(0xa9, 0xbc, 0xd2);
const QColor kBase(0xf5, 0xf8, 0xfb);
const QColor kText(0x13, 0x23, 0x3a);
const QColor kNavy(0x1e, 0x36, 0x55);
const QColor kHighlight(0x2f, 0x5f, 0x96);
const QColor kMenuHighlight(0x4b, 0x78, 0xab);
const QColor kLightText(0xee, 0xf3, 0xf9);
const QColor kDisabledText(0x7f, 0x8d, 0x9e);
const QColor kFrame(0x6f, 0x88, 0xa6);
const QColor kButtonBorder(0x4e, 0x67, 0x84);
const QColor kDefaultBorder(0x1e, 0x4a, 0x7c);
const QColor kGroupTitle(0x1b, 0x3a, 0x62);

// Marks a widget whose palette the skin set, so only those get theirs back.
const char *const kSkinPaletteMark = "_tessarine_skinPalette";

// A raised steel panel: rounded, lit from above.
void paintSteelPanel(QPainter *p, const QRect &r, bool enabled, bool down, bool hover, bool emphasised)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const qreal pen = emphasised ? 2.0 : 1.0;
    const QRectF rect = QRectF(r).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    QColor border = emphasised ? kDefaultBorder : kButtonBorder;
    if (!enabled) {
        fill.setColorAt(0, QColor(0xd2, 0xd9, 0xe2));
        fill.setColorAt(1, QColor(0xc2, 0xcb, 0xd6));
        border = QColor(0x9a, 0xa9, 0xba);
    } else if (down) {
        fill.setColorAt(0, QColor(0x8f, 0xa6, 0xc1));
        fill.setColorAt(1, QColor(0xb2, 0xc4, 0xd8));
    } else if (hover) {
        fill.setColorAt(0, QColor(0xe8, 0xef, 0xf6));
        fill.setColorAt(0.5, QColor(0xcb, 0xd9, 0xe8));
        fill.setColorAt(1, QColor(0xad, 0xc1, 0xd8));
    } else {
        fill.setColorAt(0, QColor(0xd9, 0xe3, 0xee));
        fill.setColorAt(0.5, kButtonFace.lighter(108));
        fill.setColorAt(1, QColor(0x96, 0xac, 0xc6));
    }
    p->setPen(QPen(border, pen));
    p->setBrush(fill);
    p->drawRoundedRect(rect, 4, 4);
    if (enabled && !down) {
        // A thin highlight under the top edge gives the brushed-metal look.
        p->setPen(QPen(QColor(255, 255, 255, 110), 1));
        p->drawLine(QPointF(rect.left() + 4, rect.top() + pen + 0.5), QPointF(rect.right() - 4, rect.top() + pen + 0.5));
    }
    p->restore();
}

// Both looks mark the push button that has the focus with a dotted rectangle inside its edge, as
// the designed toolkit does; Fusion's own mark is too faint to see beside the default button's
// outline, so Tab seemed to skip a dialog's default button.
class FocusRingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement ce, const QStyleOption *opt, QPainter *p, const QWidget *w) const override
    {
        QProxyStyle::drawControl(ce, opt, p, w);
        if (ce == CE_PushButton && (opt->state & State_HasFocus) && (opt->state & State_Enabled))
            paintFocusRing(opt, p);
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const override
    {
        // A style that marks a push button's focus itself would mark it twice.
        if (pe == PE_FrameFocusRect && qobject_cast<const QPushButton *>(w))
            return;
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

private:
    static void paintFocusRing(const QStyleOption *opt, QPainter *p)
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(opt->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        p->drawRect(opt->rect.adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
        p->restore();
    }

    static constexpr int kFocusInset = 4;
};

// The object name that tells the focus-ring style apart from the application's own.
const char *const kPlainStyleName = "TessarinePlain";

class SteelStyle : public FocusRingStyle {
public:
    SteelStyle() : FocusRingStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        setObjectName(QStringLiteral("TessarineSteel"));
    }

    QPalette standardPalette() const override { return TSkinData::SkinPalette(); }

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void polish(QWidget *w) override
    {
        QProxyStyle::polish(w);
        if (qobject_cast<QAbstractButton *>(w))
            w->setAttribute(Qt::WA_Hover, true);
        const bool menu = qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w);
        if (menu && !w->testAttribute(Qt::WA_SetPalette)) {
            w->setPalette(TSkinData::MenuPalette());
            w->setProperty(kSkinPaletteMark, true);
        }
    }

    void unpolish(QWidget *w) override
    {
        if (w->property(kSkinPaletteMark).toBool()) {
            w->setPalette(QPalette()); // inherit again
            w->setProperty(kSkinPaletteMark, QVariant());
        }
        QProxyStyle::unpolish(w);
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const override
    {
        const bool enabled = opt->state & State_Enabled;
        const bool hover = opt->state & State_MouseOver;
        switch (pe) {
        case PE_PanelButtonCommand: {
            const auto *button = qstyleoption_cast<const QStyleOptionButton *>(opt);
            const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
            const bool down = opt->state & (State_Sunken | State_On);
            paintSteelPanel(p, opt->rect, enabled, down, hover, isDefault && enabled);
            return;
        }
        case PE_PanelButtonTool: {
            const bool down = opt->state & (State_Sunken | State_On);
            if (!down && !(opt->state & State_Raised) && !hover)
                return; // a flat tool button shows no panel until it is pointed at
            paintSteelPanel(p, opt->rect, enabled, down, hover, false);
            return;
        }
        default:
            FocusRingStyle::drawPrimitive(pe, opt, p, w);
        }
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(opt);
        if (cc != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        // The frame runs through the middle of the title, which sits in a gap of its own.
        QStyleOptionGroupBox titled(*box);
        if (titled.subControls & SC_GroupBoxFrame) {
            const QRect label = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, w);
            const QRect check = (box->subControls & SC_GroupBoxCheckBox)
                                    ? subControlRect(CC_GroupBox, box, SC_GroupBoxCheckBox, w)
                                    : QRect();
            const QRect title = label.united(check);
            QRectF frame = QRectF(box->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            if (!box->text.isEmpty() || check.isValid())
                frame.setTop(title.center().y() + 0.5);
            p->save();
            p->setClipRegion(QRegion(box->rect).subtracted(title.adjusted(-3, 0, 3, 0)));
            p->setRenderHint(QPainter::Antialiasing, true);
            p->setPen(kFrame);
            p->setBrush(QColor(255, 255, 255, 45));
            p->drawRoundedRect(frame, 5, 5);
            p->restore();
            titled.subControls &= ~SC_GroupBoxFrame;
        }
        if (titled.state & State_Enabled) {
            titled.textColor = kGroupTitle;
            titled.palette.setColor(QPalette::WindowText, kGroupTitle);
        }
        QProxyStyle::drawComplexControl(cc, &titled, p, w);
    }

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *w) const override
    {
        QRect r = QProxyStyle::subControlRect(cc, opt, sc, w);
        // Titles start a little inside the rounded corner rather than on it.
        if (cc == CC_GroupBox && (sc == SC_GroupBoxLabel || sc == SC_GroupBoxCheckBox)
            && r.right() + kTitleIndent < opt->rect.right())
            r.translate(kTitleIndent, 0);
        return r;
    }

private:
    static constexpr int kTitleIndent = 8;
};

} // namespace

TSkinData::TSkinData(QObject *parent) : QObject(parent)
{
    // Without the skin the application keeps its own style, with the focus ring added once.
    QStyle *current = QApplication::style();
    if (current && current->objectName() != kPlainStyleName && current->objectName() != QStringLiteral("TessarineSteel")) {
        QStyle *own = QStyleFactory::create(current->name());
        auto *plain = new FocusRingStyle(own ? own : QStyleFactory::create(QStringLiteral("Fusion")));
        plain->setObjectName(kPlainStyleName);
        QApplication::setStyle(plain);
    }
    delay_ = new QTimer(this);
    delay_->setSingleShot(true);
    delay_->setInterval(SwitchDelay);
    connect(delay_, &QTimer::timeout, this, &TSkinData::applyPending);
}

TSkinData::~TSkinData()
{
    if (applied_)
        takeOff();
}

void TSkinData::SetActive(bool on)
{
    if (on == active_)
        return;
    active_ = on;
    delay_->start();
}

void TSkinData::applyPending()
{
    if (active_ && !applied_)
        putOn();
    else if (!active_ && applied_)
        takeOff();
    // Reported even when a quick on-and-off left nothing to do: whoever coloured itself after
    // the first switch must see the state the second one left.
    emit SkinChanged();
}

void TSkinData::putOn()
{
    savedPalette_ = QApplication::palette();
    savedStyle_ = QApplication::style();
    savedStyle_->setParent(this);
    QApplication::setStyle(new SteelStyle);
    QApplication::setPalette(SkinPalette());
    applied_ = true;
}

void TSkinData::takeOff()
{
    QStyle *previous = savedStyle_.data();
    if (!previous)
        previous = QStyleFactory::create(QStringLiteral("Fusion"));
    QApplication::setStyle(previous); // the application owns it again and drops the skin's style
    QApplication::setPalette(savedPalette_);
    savedStyle_.clear();
    applied_ = false;
}

QColor TSkinData::ButtonFaceColor() const
{
    return kButtonFace;
}

void TSkinData::UpdateSkinControl(QWidget *form)
{
    if (!form)
        return;
    QList<QWidget *> widgets = form->findChildren<QWidget *>();
    widgets.prepend(form);
    for (QWidget *w : widgets) {
        QStyle *style = w->style();
        style->unpolish(w);
        style->polish(w);
        w->update();
    }
}

QPalette TSkinData::SkinPalette()
{
    QPalette p(kButtonFace, kWindow);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, kBase);
    p.setColor(QPalette::AlternateBase, kWindow.lighter(106));
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, kButtonFace);
    p.setColor(QPalette::ButtonText, QColor(0x0f, 0x20, 0x36));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0xe4, 0xeb, 0xf3));
    p.setColor(QPalette::Midlight, QColor(0xc6, 0xd3, 0xe2));
    p.setColor(QPalette::Mid, QColor(0x84, 0x99, 0xb2));
    p.setColor(QPalette::Dark, QColor(0x5b, 0x70, 0x8a));
    p.setColor(QPalette::Shadow, QColor(0x24, 0x32, 0x44));
    p.setColor(QPalette::Highlight, kHighlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, kHighlight);
    p.setColor(QPalette::ToolTipBase, kNavy);
    p.setColor(QPalette::ToolTipText, kLightText);
    p.setColor(QPalette::PlaceholderText, kDisabledText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kDisabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, kWindow);
    p.setColor(QPalette::Disabled, QPalette::Button, kWindow);
    return p;
}

QPalette TSkinData::MenuPalette()
{
    QPalette p = SkinPalette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, kNavy);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, kLightText);
    p.setColor(QPalette::Highlight, kMenuHighlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x3d, 0x5b, 0x7f));
    p.setColor(QPalette::Mid, QColor(0x2c, 0x47, 0x69));
    p.setColor(QPalette::Dark, QColor(0x12, 0x23, 0x39));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x7d, 0x93, 0xad));
    p.setColor(QPalette::Disabled, QPalette::Window, kNavy);
    p.setColor(QPalette::Disabled, QPalette::Base, kNavy);
    p.setColor(QPalette::Disabled, QPalette::Button, kNavy);
    return p;
}
