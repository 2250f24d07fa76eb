#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Named-property access to windows and their components, under the property names and kinds
// language files use (Caption, Hint, Text, Lines, Items, Filter, Left, Top, Width, Height, ...).
// The names come from the control's kind (a button's text is its Caption, a memo's text its
// Lines), plus any Q_PROPERTY that one of the program's own classes declares with a capitalised
// name, so a new window built from the same kinds of control needs nothing here. Texts cross
// this boundary with CR LF line breaks, Qt's own "\n" inside. UI thread only.
namespace Props {

enum class Kind { Text, Integer, Float, StringList, Object, Other };

struct Info {
    QString name;
    Kind kind;
};

// The object's named properties, in alphabetical order of name (letter case ignored).
QList<Info> List(const QObject *object);
// The kind of the named property (letter case ignored), or nothing when the object has none.
std::optional<Kind> KindOf(const QObject *object, const QString &name);

// Reading and writing by name; a name the object lacks, or of another kind, reads as nothing
// and writes nothing (the setters then return false).
std::optional<QString> ReadText(const QObject *object, const QString &name);
bool WriteText(QObject *object, const QString &name, const QString &text);
std::optional<qint64> ReadInteger(const QObject *object, const QString &name);
bool WriteInteger(QObject *object, const QString &name, qint64 value);
std::optional<double> ReadFloat(const QObject *object, const QString &name);
bool WriteFloat(QObject *object, const QString &name, double value);
std::optional<QStringList> ReadList(const QObject *object, const QString &name);
bool WriteList(QObject *object, const QString &name, const QStringList &items);
// An object-valued property; null when it is empty or missing.
QObject *ReadObject(const QObject *object, const QString &name);

// A window's class name as the language files know it ("TFormOptions"), and any object's name.
QString ClassName(const QObject *object);
QString Name(const QObject *object);

// The components a window owns, in creation order: every named object below it (Qt's own
// internals, named "qt_...", and other windows with what they hold are left out; so are unnamed
// objects, which are parts of some control, such as a menu's items built at run time).
QList<QObject *> Components(const QObject *window);
// The owned component of that name, letter case ignored; null when there is none.
QObject *FindComponent(const QObject *window, const QString &name);

bool IsMenuItem(const QObject *object);
bool IsWebBrowser(const QObject *object);

} // namespace Props
