// The template writer: lists, for the windows handed to it, every text a translator may replace,
// under the keys the translation engine reads back.
#include "lang/LangChanger.h"

#include "lang/LangFile.h"
#include "platform/props/Props.h"

#include <QLocale>

namespace {

// The template as lines, so entries keep their places when the file is written again.
class Template {
public:
    // A file that cannot be read leaves the template empty, so the first Save writes it from
    // scratch.
    explicit Template(const QString &path)
    {
        const std::optional<QByteArray> bytes = LangFile::ReadBytes(path);
        if (!bytes)
            return;
        for (const QString &raw : LangFile::SplitLines(LangFile::Decode(*bytes))) {
            const QString line = LangFile::Trim(raw);
            if (line.isEmpty())
                continue; // each section gets its one empty line when written
            // Section names are trimmed, so "[ Main ]" is stored as "Main". Lines ahead of the
            // first header have no section to belong to; they go to preamble_ and are written back
            // first.
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                sections_.append({LangFile::Trim(line.mid(1, line.size() - 2)), {}});
            else if (sections_.isEmpty())
                preamble_ << line;
            else
                sections_.last().lines << line;
        }
    }

    bool Has(const QString &section, const QString &key) const
    {
        const Section *s = find(section);
        return s && entryIndex(*s, key) >= 0;
    }

    void Set(const QString &section, const QString &key, const QString &value)
    {
        Section *s = find(section);
        if (!s) {
            sections_.append({section, {}});
            // Appending may move the list's storage, so the pointer is taken from the list
            // afterwards. It must not be kept across another append.
            s = &sections_.last();
        }
        const QString line = key + QLatin1Char('=') + value;
        const qsizetype at = entryIndex(*s, key);
        if (at >= 0)
            s->lines[at] = line;
        else
            s->lines << line;
    }

    bool Save(const QString &path) const
    {
        QStringList lines = preamble_;
        for (const Section &s : sections_) {
            lines << QLatin1Char('[') + s.name + QLatin1Char(']');
            lines << s.lines;
            lines << QString();
        }
        return LangFile::WriteFile(path, LangFile::Encode(lines));
    }

private:
    struct Section {
        QString name;
        QStringList lines;
    };

    const Section *find(const QString &name) const
    {
        for (const Section &s : sections_) {
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        }
        return nullptr;
    }
    // Casting const away is sound here, since this overload runs only on a non-const Template.
    Section *find(const QString &name) { return const_cast<Section *>(std::as_const(*this).find(name)); }

    // Finds the first entry whose text before the first "=" equals key, ignoring case: for key
    // "ok.caption" the line "OK.Caption = Yes" matches. Lines without "=" never match, so they
    // stay in the section untouched. Returns -1 when nothing matches.
    static qsizetype entryIndex(const Section &s, const QString &key)
    {
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            const qsizetype eq = s.lines.at(i).indexOf(QLatin1Char('='));
            if (eq >= 0 && LangFile::Trim(s.lines.at(i).left(eq)).compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QStringList preamble_;
    QList<Section> sections_;
};

// Objects reached through properties can point at each other; a template never needs paths
// this deep.
constexpr int kMaxDepth = 16;

} // namespace

bool TLangChanger::SaveProperties(QObject *form, TSaveKindsProperties saveKind)
{
    // Must be set before the first SaveObject, which uses it to tell the form and its components
    // from objects reached only through properties.
    SavedForm = form;
    const QString name = Props::Name(form);
    bool ok = SaveObject(form, name, saveKind);
    for (QObject *component : Props::Components(form)) {
        // The call stands to the left of &&, so a failed save does not keep the remaining
        // components from being written; the result still reports the failure.
        if (!Props::IsWebBrowser(component))
            ok = SaveObject(component, name + QLatin1Char('.') + Props::Name(component), saveKind) && ok;
    }
    return ok;
}

// Writes one object's own properties, then calls itself for the objects its properties refer to.
// Every call loads the template anew and saves it before going deeper, so entries pass from call
// to call through the file alone.
bool TLangChanger::SaveObject(QObject *object, const QString &objectName, TSaveKindsProperties saveKind)
{
    const QString path = TemplateFile.isEmpty() ? LanguageFolder() + QStringLiteral("/Native.lng") : TemplateFile;
    Template file(path);
    const bool shared = objectName.endsWith(lngPostfix_);
    // The part after the last dot: "Main.Panel.Ok" gives "Ok". Shared controls are keyed by it
    // without their form, so controls of the same name on different forms use one LngControls
    // entry, and the last one saved sets its text.
    const QString prefix = objectName.section(QLatin1Char('.'), -1);
    const bool hasAction = Props::ReadObject(object, QStringLiteral("Action")) != nullptr;

    // For controls that are not shared, a text that is itself a key in LngCaptions gets no entry
    // of its own. With a line "Cancel=..." there, a button captioned "Cancel" adds nothing to
    // Translations; an entry already present is not removed.
    const auto write = [&](const QString &property, const QString &text) {
        if (shared)
            file.Set(QStringLiteral("LngControls"), prefix + QLatin1Char('.') + property, text);
        else if (!file.Has(QStringLiteral("LngCaptions"), text))
            file.Set(QStringLiteral("Translations"), objectName + QLatin1Char('.') + property, text);
    };

    const QList<Props::Info> properties = Props::List(object);
    for (const Props::Info &info : properties) {
        if (isExcluded(info.name))
            continue;
        if (info.kind == Props::Kind::Text && saveKind.testFlag(TSaveKindProperties::skStringProperties)) {
            const QString text = RemoveEnter(LangFile::Trim(Props::ReadText(object, info.name).value_or(QString())));
            // An object with an action assigned has its Caption and Hint left out, while its other
            // texts are still written.
            const bool fromAction = hasAction
                                    && (info.name.compare(QLatin1String("Hint"), Qt::CaseInsensitive) == 0
                                        || info.name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0);
            if (fromAction || text.isEmpty() || info.name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                continue;
            write(info.name, text);
        } else if (info.kind == Props::Kind::StringList && saveKind.testFlag(TSaveKindProperties::skStringProperties)) {
            // Lists (a combo box's items, a memo's lines) in the notation the reader splits: items
            // joined by the separator. The dictionary never covers a list, so it always gets its key.
            QStringList items = Props::ReadList(object, info.name).value_or(QStringList());
            for (QString &item : items)
                item = RemoveEnter(LangFile::Trim(item));
            // Items are trimmed one by one before joining, so an empty list gives an empty text
            // and is skipped below.
            const QString text = items.join(separator_);
            if (LangFile::Trim(text).isEmpty())
                continue;
            if (shared)
                file.Set(QStringLiteral("LngControls"), prefix + QLatin1Char('.') + info.name, text);
            else
                file.Set(QStringLiteral("Translations"), objectName + QLatin1Char('.') + info.name, text);
        } else if (info.kind == Props::Kind::Integer && saveKind.testFlag(TSaveKindProperties::skIntegerProperties)) {
            write(info.name, QString::number(Props::ReadInteger(object, info.name).value_or(0)));
        } else if (info.kind == Props::Kind::Float && saveKind.testFlag(TSaveKindProperties::skFloatProperties)) {
            // The number is written in the default locale's notation: 1.5 becomes "1,5" under a
            // German one.
            write(info.name, QLocale().toString(Props::ReadFloat(object, info.name).value_or(0)));
        }
    }
    // This has to come before the recursion. The nested calls read the file again, and saving this
    // copy after them would overwrite the entries they added.
    bool ok = file.Save(path);

    // Each level adds a dot to the name, so the dots measure the depth. An object whose name has
    // 16 dots still has its own properties saved, but nothing beyond it is followed; this is what
    // ends a cycle of objects pointing at each other.
    if (objectName.count(QLatin1Char('.')) >= kMaxDepth)
        return ok;
    const QList<QObject *> owned = Props::Components(SavedForm);
    for (const Props::Info &info : properties) {
        if (info.kind != Props::Kind::Object)
            continue;
        QObject *reached = Props::ReadObject(object, info.name);
        // The form's components are left out because SaveProperties saves them under their own
        // names. The extended name ends in the property's name, so an object reached from a shared
        // control counts as shared only if that name ends with the postfix too.
        if (reached && reached != SavedForm && !owned.contains(reached))
            ok = SaveObject(reached, objectName + QLatin1Char('.') + info.name, saveKind) && ok;
    }
    return ok;
}
