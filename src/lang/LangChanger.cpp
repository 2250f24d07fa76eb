/*
 * Puts translated text into the live properties of a window through Props and translates single
 * messages, leaving the file format to LangFile. TranslateForm parses the file chosen with
 * SetLangFile once, passes the text properties of the form and its components through a
 * dictionary, then hands path entries to ChangeProperty, which converts each value to the kind of
 * its property. Messages go another way: TranslateMessage adapts line breaks around
 * LngTranslateMessage, which reads the file itself. Until SetLangFile has set a path, forms stay
 * as they are and messages come back untranslated. The folder override is shared by the whole
 * process.
 */
#include "lang/LangChanger.h"

#include "lang/LangFile.h"
#include "platform/files/ProgramFolder.h"
#include "platform/props/Props.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kCaptions = QStringLiteral("LngCaptions");
const QString kControls = QStringLiteral("LngControls");
const QString kTranslations = QStringLiteral("Translations");
const QString kMessages = QStringLiteral("Messages");

// A static inside a function is built on first use, so code running during static initialisation
// elsewhere can call this. LanguageFolder reads and SetLanguageFolder writes through the same
// reference.
QString &languageFolderOverride()
{
    static QString folder;
    return folder;
}

bool sameName(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool fileExists(const QString &path)
{
    // A folder does not count, but a pipe or device does; LangFile::ReadBytes then refuses it and
    // the document reads as empty.
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The dictionary's entry for text; "#" keys are comments, never matches.
std::optional<QString> lookUp(const LangFile::Document &language, const QString &text)
{
    if (text.startsWith(QLatin1Char('#')))
        return std::nullopt;
    return language.Value(kCaptions, text);
}

// Qt's line breaks are "\n"; the engine's, as in the files, CR LF.
QString toCrLf(QString text)
{
    // Existing CR LF pairs are collapsed first; otherwise the second replacement would turn them
    // into CR CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

} // namespace

TLangChanger::TLangChanger(QObject *parent) : QObject(parent) {}

void TLangChanger::SetSeparator(const QString &value)
{
    if (value == separator_)
        return;
    // The separator is never blank: ChangeProperty splits lists at it, and an empty one would cut
    // a value between all its characters.
    separator_ = LangFile::Trim(value).isEmpty() ? QStringLiteral(",") : value;
}

void TLangChanger::SetLngPostfix(const QString &value)
{
    if (value == lngPostfix_)
        return;
    lngPostfix_ = LangFile::Trim(value).isEmpty() ? QStringLiteral("_lng") : value;
}

bool TLangChanger::isExcluded(const QString &propertyName) const
{
    return excludeProperties_.contains(propertyName, Qt::CaseInsensitive);
}

void TLangChanger::SetLangFile(const QString &path)
{
    if (path == langFile_)
        return;
    langFile_ = LangFile::Trim(path);
    const std::optional<QByteArray> bytes = LangFile::ReadBytes(langFile_);
    if (!bytes)
        return;
    // A failed write does not stop translation: Parse skips a line without "=", so such lines just
    // give no entries.
    if (const auto rewritten = LangFile::NormaliseBareLines(*bytes))
        LangFile::WriteFile(langFile_, *rewritten);
}

void TLangChanger::TranslateObjLngProperties(QObject *object, const LangFile::Document &language)
{
    const bool menuItem = Props::IsMenuItem(object);
    for (const Props::Info &info : Props::List(object)) {
        if (info.kind != Props::Kind::Text || sameName(info.name, "Name"))
            continue;
        const QString current = RemoveEnter(Props::ReadText(object, info.name).value_or(QString()));
        QString leading, core, trailing;
        std::optional<QString> value = lookUp(language, current);
        // A menu caption "&File" is also found under the key "File". The value is written as the
        // file has it, so an "&" in the result comes from the translation.
        if (!value && menuItem && sameName(info.name, "Caption"))
            value = lookUp(language, QString(current).remove(QLatin1Char('&')));
        // Keys are trimmed when parsed, so text with outer blanks can match only by its core: "
        // Name: " is looked up as "Name:" and gets its blanks back around the value. After an
        // earlier hit, leading and trailing are still empty and the value replaces the whole text.
        if (!value) {
            LangFile::SplitBlanks(current, leading, core, trailing);
            value = lookUp(language, core);
        }
        if (value)
            Props::WriteText(object, info.name, leading + RestoreEnter(*value) + trailing);
    }
}

void TLangChanger::TranslateForm(QObject *form)
{
    if (langFile_.isEmpty() || !form)
        return;
    // One reading of the file serves the whole window.
    const LangFile::Document language = LangFile::Read(langFile_);
    // The dictionary pass has to come first because it finds entries by the text a property holds
    // now. Path entries applied before it would change that text; applied after it, they override
    // the dictionary for single properties.
    TranslateObjLngProperties(form, language);
    for (QObject *component : Props::Components(form)) {
        if (Props::IsWebBrowser(component))
            continue;
        try {
            TranslateObjLngProperties(component, language);
        } catch (...) {
            // One control that cannot take its text must not keep the others English.
        }
    }
    const auto valueOf = [&language](const QString &section, const QString &key) {
        return RestoreEnter(language.Value(section, key).value_or(QStringLiteral("<-- Error -->")));
    };
    for (const QString &key : language.KeysWithoutComments(kControls))
        ChangeProperty(form, key, valueOf(kControls, key));
    const QString className = Props::ClassName(form);
    for (const QString &key : language.KeysWithoutComments(kTranslations)) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        // For a form of class TMainForm, the key "MainForm.Button1.Caption" matches and
        // ChangeProperty receives "Button1.Caption".
        if (dot < 0 || className.compare(QLatin1Char('T') + key.left(dot), Qt::CaseInsensitive) != 0)
            continue;
        ChangeProperty(form, key.mid(dot + 1), valueOf(kTranslations, key));
    }
}

void TLangChanger::ChangeProperty(QObject *root, const QString &path, const QString &value)
{
    QObject *target = root;
    QString rest = path;
    qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // "Button1.Font.Size" starts at the component Button1, and the loop below then steps
        // through Font to leave "Size". If no component has the first name, it stays in rest and
        // is read as an object property of root. A path without a dot is a property of root
        // itself.
        if (QObject *component = Props::FindComponent(root, rest.left(dot))) {
            target = component;
            rest = rest.mid(dot + 1);
        }
    }
    while ((dot = rest.indexOf(QLatin1Char('.'))) >= 0) {
        target = Props::ReadObject(target, rest.left(dot));
        if (!target)
            return;
        rest = rest.mid(dot + 1);
    }
    const auto kind = Props::KindOf(target, rest);
    if (!kind)
        return;
    switch (*kind) {
    case Props::Kind::Text: {
        QString leading, core, trailing;
        // The blanks around the current text outlive the change, so "Name: " given the value
        // "Nom:" becomes "Nom: ".
        LangFile::SplitBlanks(Props::ReadText(target, rest).value_or(QString()), leading, core, trailing);
        Props::WriteText(target, rest, leading + LangFile::Trim(value) + trailing);
        break;
    }
    case Props::Kind::Integer: {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok, 10);
        // A value that is not entirely a decimal number, such as "12px" or an empty one, leaves
        // the property unchanged.
        if (ok)
            Props::WriteInteger(target, rest, n);
        break;
    }
    case Props::Kind::Float: {
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        bool ok = false;
        const double d = locale.toDouble(QString(value).replace(QLatin1Char('.'), QLatin1Char(',')), &ok);
        if (ok)
            Props::WriteFloat(target, rest, d);
        break;
    }
    case Props::Kind::StringList: {
        QStringList items = value.split(separator_);
        for (QString &item : items)
            item = LangFile::Trim(item);
        // One closing separator adds no item: "a, b," gives "a" and "b", while "a,," still keeps
        // one empty item. An empty value splits into a single empty item and so clears the list.
        if (!items.isEmpty() && items.constLast().isEmpty())
            items.removeLast();
        Props::WriteList(target, rest, items);
        break;
    }
    case Props::Kind::Object:
    case Props::Kind::Other:
        break; // no notation for these kinds
    }
}

QString TLangChanger::LngLocale() const
{
    if (langFile_.isEmpty() || !fileExists(langFile_))
        return {};
    return LangFile::Read(langFile_).Value(kMessages, QStringLiteral("LngLocale")).value_or(QString());
}

QString TLangChanger::TranslateMessage(const QString &userMessage) const
{
    // Keys hold a line break as "{\n}", which RemoveEnter makes only from CR LF. "Full\nRetry?"
    // must therefore become CR LF first to be found as "Full{\n}Retry?".
    QString result = LngTranslateMessage(langFile_, toCrLf(userMessage));
    return result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString LngTranslateMessage(const QString &fileName, const QString &text)
{
    QString result = text;
    if (!fileName.isEmpty() && fileExists(fileName)) {
        QString leading, core, trailing;
        LangFile::SplitBlanks(text, leading, core, trailing);
        const QString key = RemoveEnter(core);
        const LangFile::Document language = LangFile::Read(fileName);
        QString translation;
        if (const auto message = language.Value(kMessages, key))
            translation = *message;
        else
            translation = language.Value(kCaptions, key).value_or(key);
        result = leading + translation + trailing;
    }
    return RestoreEnter(result);
}

QString RemoveEnter(const QString &text) { return LangFile::RemoveEnter(text); }

QString RestoreEnter(const QString &text) { return LangFile::RestoreEnter(text); }

QString LanguageFolder()
{
    const QString &folder = languageFolderOverride();
    return folder.isEmpty() ? ProgramFilesFolder() : folder;
}

void SetLanguageFolder(const QString &folder) { languageFolderOverride() = folder; }

QString LanguageFilePath(const QString &language)
{
    const QString folder = LanguageFolder();
    const QString path = folder + QLatin1Char('/') + language + ".lng";
    if (QFileInfo::exists(path))
        return path;
    // The menu lists every name that ends in ".lng" in any letter case ("Upper.LNG" as "Upper");
    // choosing it must open that file, which the exact name misses on a case-sensitive system.
    const QString ending = QStringLiteral(".lng");
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name);
    for (const QString &name : names) {
        // The size test comes first because sliced needs a name at least as long as language. Only
        // the ending may differ in case; among several such names, the first in QDir's name order
        // wins.
        if (name.size() == language.size() + ending.size() && name.startsWith(language)
            && QStringView(name).sliced(language.size()).compare(ending, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + name;
    }
    // With no match the exact path is still returned, so the result may name a file that does not
    // exist.
    return path;
}
