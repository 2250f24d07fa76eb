/*
 * Resolves a property name on a Qt object to a small Accessor, a kind with a getter and a setter,
 * and sends the typed reads and writes through it. resolve() asks builtIn() first, which chooses
 * by the control's class, then declared(), which searches the meta-objects of the program's own
 * classes. read() and write() compare the kind before they run the closure, so a mismatch touches
 * nothing. Accessors are built anew for each call and capture raw object pointers, so none may
 * outlive its object. Components are found separately, by walking the tree of children.
 */
#include "platform/props/Props.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <limits>

namespace Props {
namespace {

// An empty get or set marks a direction the property does not offer; read() and write() test for
// that before calling. set returns false when it refuses a value, but true can still mean that the
// value was clamped.
struct Accessor {
    Kind kind = Kind::Other;
    std::function<QVariant()> get;
    std::function<bool(const QVariant &)> set;
};

// Qt keeps "\n" inside texts; language files and the engine work with CR LF.
QString toCrLf(QString text)
{
    // Pairs already present are folded to LF first, or the second step would turn them into CR CR
    // LF. "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString fromCrLf(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

QStringList linesOf(const QString &plain)
{
    // split() on an empty string gives one empty line, so without this test an empty memo would
    // read as a list of one. A trailing break still counts: "a\n" gives "a" and "".
    if (plain.isEmpty())
        return {};
    return plain.split(QLatin1Char('\n'));
}

// Geometry beyond this would ask the window system for absurd surfaces.
constexpr qint64 kMaxCoordinate = 32767;

bool fitsInt(qint64 v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); }

// The radio buttons of a group box that holds a button group, in item order: the toolkit's
// radio group, whose Items are the buttons' captions.
QList<QAbstractButton *> radioItems(QObject *o)
{
    auto *box = qobject_cast<QGroupBox *>(o);
    if (!box)
        return {};
    // Direct children only, so that a button group in a box nested inside this one is not taken
    // for its own.
    auto *group = box->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
    return group ? group->buttons() : QList<QAbstractButton *>{};
}

// Where a radio group's buttons go, taken from the buttons as designed: the first one's place
// and width, the last one's bottom and width (a last item may be kept narrow for a field beside it).
struct RadioArea {
    int left = 0, top = 0, bottom = 0, height = 0, width = 0, lastWidth = 0;
};

// Like the toolkit's radio group: a new list replaces the buttons, however many it holds, spread
// evenly over the group's area; the checked item stays checked while it still exists, else the
// last one is checked.
void setRadioItems(QGroupBox *box, const QStringList &items)
{
    // The box must hold a button group as a direct child, since group is used untested. items()
    // hands out this setter only after isRadioGroup() has found one.
    auto *group = box->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
    QList<QAbstractButton *> buttons = group->buttons();
    RadioArea area;
    // Kept on the box at the first change, so later lists still spread over the designed area.
    const QList<int> stored = box->property("_radioArea").value<QList<int>>();
    // An unset property converts to an empty list, so the count of six tells a kept area from
    // none.
    if (stored.size() == 6) {
        area = {stored[0], stored[1], stored[2], stored[3], stored[4], stored[5]};
    } else if (!buttons.isEmpty()) {
        const QRect first = buttons.first()->geometry();
        area = {first.x(), first.y(), buttons.last()->geometry().bottom(), first.height(), first.width(),
                buttons.last()->width()};
        box->setProperty("_radioArea", QVariant::fromValue(QList<int>{area.left, area.top, area.bottom,
                                                                        area.height, area.width, area.lastWidth}));
    } else {
        // With no button to measure, the area comes from the box: 200 wide and 100 high gives left
        // 10, top 22, bottom 90, row height 24 and width 180. It is not stored, so the next change
        // measures the buttons placed now.
        area = {10, 22, box->height() - 10, 24, box->width() - 20, box->width() - 20};
    }
    // Read before any button is deleted, because a deleted button takes its checked state with it.
    // The id is -1 when nothing is checked, and the test at the end then leaves the group
    // unchecked.
    const int checked = group->checkedId();
    // Surplus buttons go from the end, so those that stay keep their order and need only new
    // captions and places.
    while (buttons.size() > items.size()) {
        QAbstractButton *extra = buttons.takeLast();
        group->removeButton(extra);
        delete extra;
    }
    while (buttons.size() < items.size()) {
        auto *button = new QRadioButton(box);
        group->addButton(button, int(buttons.size()));
        // A child created after its parent is on screen stays hidden until it is shown.
        button->show();
        buttons << button;
    }
    const int n = int(items.size());
    // span runs from the top of the first row to the top of the last; QRect's bottom is inclusive,
    // hence the + 1. With top 20, bottom 99, height 16 and four items, span is 64 and pitch 64 / 3
    // = 21, so rows start at 20, 41, 62 and 84. The last row uses span itself, which puts the
    // rounding remainder into the last gap and ends the row at 99 as designed.
    const int span = area.bottom + 1 - area.top - area.height;
    const int pitch = n > 1 ? span / (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        QAbstractButton *button = buttons.at(i);
        button->setText(items.at(i));
        group->setId(button, i);
        const int top = n > 1 ? area.top + (i == n - 1 ? span : i * pitch) : area.top;
        // Crowded rows are cut to the pitch: with span 64 and nine items the pitch is 8, so
        // 16-pixel rows shrink to 8. The lower limit of 1 keeps the height positive when the pitch
        // rounds down to 0. A single item takes the first button's width, not the last one's.
        button->setGeometry(area.left, top, i == n - 1 && n > 1 ? area.lastWidth : area.width,
                            std::min(area.height, n > 1 ? std::max(pitch, 1) : area.height));
    }
    // checked still holds the id from before the change: with id 4 checked and a new list of
    // three, the button at index 2 becomes checked. An empty list leaves no button to check.
    if (checked >= n && n > 0)
        buttons.last()->setChecked(true);
}

// The toolkit's labels size themselves to their text; a label that a layout places, that wraps
// its words or that shows a picture keeps the size it has.
void fitLabel(QLabel *label)
{
    // Comparing meta-objects admits plain QLabel only; a subclass keeps its size.
    if (label->metaObject() != &QLabel::staticMetaObject || label->wordWrap() || label->isWindow())
        return;
    if (!label->pixmap().isNull())
        return;
    const QWidget *parent = label->parentWidget();
    if (parent && parent->layout() && parent->layout()->indexOf(label) >= 0)
        return;
    const QSize hint = label->sizeHint();
    QRect r = label->geometry();
    const int width = hint.width();
    // A label at x 10 and 50 wide has its right edge at 59; for a hint of 30 the left edge moves
    // to 59 + 1 - 30 = 30, and the right edge stays at 59.
    if (label->alignment() & Qt::AlignRight)
        r.setLeft(r.right() + 1 - width); // right-aligned labels keep their right edge
    else
        r.setWidth(width);
    // The height only grows, so a label designed taller than its text keeps its vertical
    // alignment.
    r.setHeight(std::max(r.height(), hint.height()));
    label->setGeometry(r);
}

bool isRadioGroup(QObject *o)
{
    auto *box = qobject_cast<QGroupBox *>(o);
    return box && box->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
}

// A page of a tab control: its caption is the tab's text.
QTabWidget *tabOf(QWidget *page, int &index)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab control is the page's
    // grandparent. index is -1 whenever the result is null.
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(page) : -1;
    return index >= 0 ? tabs : nullptr;
}

// Converts line breaks in both directions, so the getters and setters passed in deal with Qt's
// "\n" alone.
Accessor text(std::function<QString()> get, std::function<void(const QString &)> set)
{
    return {Kind::Text, [get] { return QVariant(toCrLf(get())); },
            [set](const QVariant &v) {
                set(fromCrLf(v.toString()));
                return true;
            }};
}

Accessor list(std::function<QStringList()> get, std::function<void(const QStringList &)> set)
{
    return {Kind::StringList, [get] { return QVariant(get()); },
            [set](const QVariant &v) {
                set(v.toStringList());
                return true;
            }};
}

Accessor integer(std::function<qint64()> get, std::function<void(int)> set, qint64 lo = std::numeric_limits<int>::min(),
                 qint64 hi = std::numeric_limits<int>::max())
{
    return {Kind::Integer, [get] { return QVariant(get()); },
            [set, lo, hi](const QVariant &v) {
                const qint64 n = v.toLongLong();
                // Two different limits apply: a number that does not fit an int is refused and
                // changes nothing, while one outside lo to hi is clamped and accepted. For Left,
                // 3000000000 returns false, but 40000 is stored as 32767.
                if (!fitsInt(n))
                    return false;
                set(int(std::clamp(n, lo, hi)));
                return true;
            }};
}

Accessor geometry(QWidget *w, bool isSize, bool horizontal)
{
    auto get = [w, isSize, horizontal]() -> qint64 {
        if (isSize)
            return horizontal ? w->width() : w->height();
        return horizontal ? w->x() : w->y();
    };
    auto set = [w, isSize, horizontal](int v) {
        if (!isSize) {
            // Only one coordinate changes; the other is passed back as it stands.
            w->move(horizontal ? v : w->x(), horizontal ? w->y() : v);
            return;
        }
        // A fixed-size window keeps its size fixed, at the new value.
        const bool fixed = horizontal ? w->minimumWidth() == w->maximumWidth()
                                      : w->minimumHeight() == w->maximumHeight();
        // Moves the minimum and maximum together, since resize() alone would be held to the old
        // fixed size. Width and height are judged apart, so a window may be fixed in one direction
        // and free in the other.
        if (fixed && horizontal)
            w->setFixedWidth(v);
        else if (fixed)
            w->setFixedHeight(v);
        else
            w->resize(horizontal ? v : w->width(), horizontal ? w->height() : v);
    };
    // Positions may be negative, as on a screen left of the primary one; sizes stop at 0.
    const qint64 lo = isSize ? 0 : -kMaxCoordinate;
    qint64 hi = kMaxCoordinate;
    // Like the window systems the program was designed for, a window grows no larger than the
    // desktop; a bigger one would ask for a drawing surface of gigabytes.
    if (isSize && w->isWindow() && w->screen()) {
        const QSize desktop = w->screen()->virtualSize();
        hi = horizontal ? desktop.width() : desktop.height();
    }
    return integer(get, set, lo, hi);
}

std::optional<Accessor> caption(QObject *o)
{
    // Actions and menus come before the widget tests: an action is no widget, and a menu is a
    // window of its own, so it would otherwise answer with its window title.
    if (auto *a = qobject_cast<QAction *>(o))
        return text([a] { return a->text(); }, [a](const QString &t) { a->setText(t); });
    if (auto *m = qobject_cast<QMenu *>(o))
        return text([m] { return m->title(); }, [m](const QString &t) { m->setTitle(t); });
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return std::nullopt;
    // Tested before the control classes below, so a group box or label shown as a window answers
    // with the window's title.
    if (w->isWindow())
        return text([w] { return w->windowTitle(); }, [w](const QString &t) { w->setWindowTitle(t); });
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return text([b] { return b->text(); }, [b](const QString &t) { b->setText(t); });
    if (auto *l = qobject_cast<QLabel *>(o))
        return text([l] { return l->text(); },
                    [l](const QString &t) {
                        l->setText(t);
                        // Must follow setText(), because the new size comes from the hint for the
                        // new text.
                        fitLabel(l);
                    });
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return text([g] { return g->title(); }, [g](const QString &t) { g->setTitle(t); });
    int index = -1;
    if (QTabWidget *tabs = tabOf(w, index))
        return text([tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
                    [tabs, w](const QString &t) { tabs->setTabText(tabs->indexOf(w), t); });
    return std::nullopt;
}

std::optional<Accessor> items(QObject *o)
{
    if (auto *c = qobject_cast<QComboBox *>(o)) {
        return list(
            [c] {
                QStringList out;
                for (int i = 0; i < c->count(); ++i)
                    out << c->itemText(i);
                return out;
            },
            [c](const QStringList &l) {
                const int current = c->currentIndex();
                c->clear();
                c->addItems(l);
                // clear() drops the selection, so the old index is put back, limited to the new
                // list: index 4 with three new items becomes 2. No selection stays -1, and an
                // empty list gives -1 as well.
                c->setCurrentIndex(std::min(current, int(c->count()) - 1));
            });
    }
    if (auto *lw = qobject_cast<QListWidget *>(o)) {
        return list(
            [lw] {
                QStringList out;
                for (int i = 0; i < lw->count(); ++i)
                    out << lw->item(i)->text();
                return out;
            },
            [lw](const QStringList &l) {
                lw->clear();
                lw->addItems(l);
            });
    }
    // This test also justifies the static_cast in the setter, as it succeeds only for a QGroupBox.
    if (isRadioGroup(o)) {
        return list(
            [o] {
                QStringList out;
                for (QAbstractButton *b : radioItems(o))
                    out << b->text();
                return out;
            },
            [o](const QStringList &l) { setRadioItems(static_cast<QGroupBox *>(o), l); });
    }
    return std::nullopt;
}

std::optional<Accessor> lines(QObject *o)
{
    if (auto *p = qobject_cast<QPlainTextEdit *>(o))
        return list([p] { return linesOf(p->toPlainText()); },
                    [p](const QStringList &l) { p->setPlainText(l.join(QLatin1Char('\n'))); });
    if (auto *t = qobject_cast<QTextEdit *>(o))
        return list([t] { return linesOf(t->toPlainText()); },
                    [t](const QStringList &l) { t->setPlainText(l.join(QLatin1Char('\n'))); });
    return std::nullopt;
}

// Returns nothing both for an unknown name and for a known name that this control lacks. resolve()
// then tries declared(), so a class of the program can supply, say, a Text its base control does
// not offer. When an accessor is returned, it hides a declared property of the same name.
std::optional<Accessor> builtIn(QObject *o, const QString &name)
{
    auto *w = qobject_cast<QWidget *>(o);
    const auto is = [&name](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };

    if (is("Name"))
        return text([o] { return o->objectName(); }, [o](const QString &t) { o->setObjectName(t); });
    // Every object has a Tag: an unset one reads as 0, and writing it creates a dynamic property
    // unless the class declares one.
    if (is("Tag"))
        return integer([o] { return o->property("Tag").toLongLong(); }, [o](int v) { o->setProperty("Tag", v); });
    if (is("Caption"))
        return caption(o);
    if (is("Hint")) {
        // Menu items keep their hint apart from the tooltip, which Qt derives from the caption.
        if (auto *a = qobject_cast<QAction *>(o))
            return text([a] { return a->statusTip(); }, [a](const QString &t) { a->setStatusTip(t); });
        if (auto *m = qobject_cast<QMenu *>(o))
            return text([m] { return m->statusTip(); }, [m](const QString &t) { m->setStatusTip(t); });
        if (w)
            return text([w] { return w->toolTip(); }, [w](const QString &t) { w->setToolTip(t); });
        return std::nullopt;
    }
    if (is("Text")) {
        if (auto *e = qobject_cast<QLineEdit *>(o))
            return text([e] { return e->text(); }, [e](const QString &t) { e->setText(t); });
        // Only an editable combo box has a Text; for a pure choice list the name falls through to
        // nothing.
        if (auto *c = qobject_cast<QComboBox *>(o); c && c->isEditable())
            return text([c] { return c->currentText(); }, [c](const QString &t) { c->setEditText(t); });
        return std::nullopt;
    }
    if (is("Lines"))
        return lines(o);
    if (is("Items"))
        return items(o);
    // QMenu is a widget too, but gets no position or size here.
    if (w && !qobject_cast<QMenu *>(o)) {
        if (is("Left"))
            return geometry(w, false, true);
        if (is("Top"))
            return geometry(w, false, false);
        if (is("Width"))
            return geometry(w, true, true);
        if (is("Height"))
            return geometry(w, true, false);
    }
    if (is("Interval")) {
        // The lower limit of 0 turns a negative interval into 0.
        if (auto *t = qobject_cast<QTimer *>(o))
            return integer([t] { return t->interval(); }, [t](int v) { t->setInterval(v); }, 0);
        return std::nullopt;
    }
    if (is("Value")) {
        // The kind follows the control: Integer for a QSpinBox, Float for a QDoubleSpinBox. A
        // caller that asks for the other kind gets nothing, not a converted number.
        if (auto *s = qobject_cast<QSpinBox *>(o))
            return integer([s] { return s->value(); }, [s](int v) { s->setValue(v); });
        if (auto *d = qobject_cast<QDoubleSpinBox *>(o))
            return Accessor{Kind::Float, [d] { return QVariant(d->value()); },
                            [d](const QVariant &v) {
                                d->setValue(v.toDouble());
                                return true;
                            }};
        return std::nullopt;
    }
    // No setter is given, so writing it returns false. A button without a default action reads as
    // a null pointer.
    if (is("Action")) {
        // A tool button showing an action takes its caption and hint from it.
        if (auto *b = qobject_cast<QToolButton *>(o))
            return Accessor{Kind::Object, [b] { return QVariant::fromValue<QObject *>(b->defaultAction()); }, {}};
        return std::nullopt;
    }
    return std::nullopt;
}

// List() tries just these names, so a name added to builtIn() must be added here too, or it can be
// read but is not listed.
const char *const kBuiltInNames[] = {"Action", "Caption", "Height", "Hint", "Interval", "Items", "Left",
                                     "Lines",  "Name",    "Tag",    "Text", "Top",      "Value", "Width"};

Kind kindOfType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Float;
    case QMetaType::QStringList:
        return Kind::StringList;
    default:
        // Types not named above, such as bool or enums, become Other: List() and KindOf() report
        // them, but no typed read or write asks for that kind.
        return type.flags().testFlag(QMetaType::PointerToQObject) ? Kind::Object : Kind::Other;
    }
}

// Properties the program's own classes declare (Qt's own classes start with "Q"), by name.
QList<QMetaProperty> declaredProperties(const QObject *o)
{
    QList<QMetaProperty> out;
    // Walks from the object's own class towards its bases and stops at the first name starting
    // with 'Q', so a program class with such a name would end the search as well. propertyOffset()
    // skips inherited properties, which the next round visits, and a derived class's property
    // comes before one it redeclares.
    for (const QMetaObject *mo = o->metaObject(); mo && !QByteArray(mo->className()).startsWith('Q');
         mo = mo->superClass()) {
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            // Only capitalised names count, which keeps ordinary Qt-style properties out.
            if (QChar(QLatin1Char(p.name()[0])).isUpper())
                out << p;
        }
    }
    return out;
}

std::optional<Accessor> declared(QObject *o, const QString &name)
{
    for (const QMetaProperty &p : declaredProperties(o)) {
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) != 0)
            continue;
        const Kind kind = kindOfType(p.metaType());
        Accessor a{kind, {}, {}};
        a.get = [o, p, kind] {
            const QVariant v = p.read(o);
            if (kind == Kind::Text)
                return QVariant(toCrLf(v.toString()));
            // Properties may be typed as a pointer to a subclass; converting to QObject * gives
            // ReadObject() one type to unpack.
            if (kind == Kind::Object)
                return QVariant::fromValue(v.value<QObject *>());
            return v;
        };
        if (p.isWritable()) {
            a.set = [o, p, kind](const QVariant &v) {
                // A value too large for an int property is refused before the conversion below. A
                // 64-bit property takes the full range.
                if (kind == Kind::Integer && p.metaType().id() == QMetaType::Int && !fitsInt(v.toLongLong()))
                    return false;
                QVariant value = kind == Kind::Text ? QVariant(fromCrLf(v.toString())) : v;
                value.convert(p.metaType());
                return p.write(o, value);
            };
        }
        return a;
    }
    return std::nullopt;
}

std::optional<Accessor> resolve(const QObject *object, const QString &name)
{
    if (!object)
        return std::nullopt;
    // One accessor serves both directions and needs a mutable object; through read(), only its
    // getter is run.
    auto *o = const_cast<QObject *>(object);
    if (auto a = builtIn(o, name))
        return a;
    return declared(o, name);
}

std::optional<QVariant> read(const QObject *object, const QString &name, Kind kind)
{
    const auto a = resolve(object, name);
    // Kinds must match exactly, with no conversion between them, so an integer property cannot be
    // read as text.
    if (!a || a->kind != kind || !a->get)
        return std::nullopt;
    return a->get();
}

bool write(QObject *object, const QString &name, Kind kind, const QVariant &value)
{
    const auto a = resolve(object, name);
    if (!a || a->kind != kind || !a->set)
        return false;
    return a->set(value);
}

// Depth first, each parent before its children. An object left out for its name is still searched,
// because named controls can sit below unnamed or "qt_" containers, as a tab control's pages do.
// Another window is skipped with all it holds, but menus, which are windows to Qt, are kept.
void collect(const QObject *node, QList<QObject *> &out)
{
    for (QObject *child : node->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w->isWindow() && !qobject_cast<QMenu *>(child))
            continue; // another window: it owns its own components
        auto *menu = qobject_cast<const QMenu *>(node);
        const bool menuAction = menu && menu->menuAction() == child; // the menu itself stands for it
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !menuAction)
            out << child;
        collect(child, out);
    }
}

} // namespace

QList<Info> List(const QObject *object)
{
    QList<Info> out;
    if (!object)
        return out;
    for (const char *name : kBuiltInNames) {
        if (auto a = builtIn(const_cast<QObject *>(object), QLatin1String(name)))
            out << Info{QLatin1String(name), a->kind};
    }
    for (const QMetaProperty &p : declaredProperties(object)) {
        const QString name = QLatin1String(p.name());
        // Compares with the entries gathered so far, so a declared property is dropped when a
        // built-in or a more derived class already has its name. This matches the order in which
        // resolve() finds them.
        const bool shadowed = std::any_of(out.cbegin(), out.cend(), [&name](const Info &i) {
            return i.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!shadowed)
            out << Info{name, kindOfType(p.metaType())};
    }
    std::stable_sort(out.begin(), out.end(), [](const Info &a, const Info &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

std::optional<Kind> KindOf(const QObject *object, const QString &name)
{
    if (const auto a = resolve(object, name))
        return a->kind;
    return std::nullopt;
}

// An empty text is a value; only a missing property or another kind gives nothing.
std::optional<QString> ReadText(const QObject *object, const QString &name)
{
    if (const auto v = read(object, name, Kind::Text))
        return v->toString();
    return std::nullopt;
}

bool WriteText(QObject *object, const QString &name, const QString &text)
{
    return write(object, name, Kind::Text, text);
}

std::optional<qint64> ReadInteger(const QObject *object, const QString &name)
{
    if (const auto v = read(object, name, Kind::Integer))
        return v->toLongLong();
    return std::nullopt;
}

// True means accepted, not stored unchanged: a Width of -5 is set as 0, and a spin box applies its
// own range.
bool WriteInteger(QObject *object, const QString &name, qint64 value)
{
    return write(object, name, Kind::Integer, QVariant(value));
}

std::optional<double> ReadFloat(const QObject *object, const QString &name)
{
    if (const auto v = read(object, name, Kind::Float))
        return v->toDouble();
    return std::nullopt;
}

bool WriteFloat(QObject *object, const QString &name, double value)
{
    return write(object, name, Kind::Float, QVariant(value));
}

std::optional<QStringList> ReadList(const QObject *object, const QString &name)
{
    if (const auto v = read(object, name, Kind::StringList))
        return v->toStringList();
    return std::nullopt;
}

bool WriteList(QObject *object, const QString &name, const QStringList &items)
{
    return write(object, name, Kind::StringList, QVariant(items));
}

QObject *ReadObject(const QObject *object, const QString &name)
{
    if (const auto v = read(object, name, Kind::Object))
        return v->value<QObject *>();
    return nullptr;
}

// The object must not be null here or in Name(), unlike in the functions that look up a property.
QString ClassName(const QObject *object) { return QLatin1String(object->metaObject()->className()); }

QString Name(const QObject *object) { return object->objectName(); }

QList<QObject *> Components(const QObject *window)
{
    QList<QObject *> out;
    if (window)
        collect(window, out);
    return out;
}

QObject *FindComponent(const QObject *window, const QString &name)
{
    // The window itself is not among its components, so its own name is not found here. If several
    // share a name, the first in Components() order wins.
    for (QObject *c : Components(window)) {
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

bool IsMenuItem(const QObject *object)
{
    // Separators are actions too, but carry no caption to translate, so they do not count; a
    // submenu does. Null gives false.
    if (auto *a = qobject_cast<const QAction *>(object))
        return !a->isSeparator();
    return qobject_cast<const QMenu *>(object) != nullptr;
}

// Asks by class name, which needs no Qt WebEngine header here and also accepts subclasses.
bool IsWebBrowser(const QObject *object) { return object && object->inherits("QWebEngineView"); }

} // namespace Props
