#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace LangFile {
class Document;
}

enum class TSaveKindProperties { skStringProperties = 1, skIntegerProperties = 2, skFloatProperties = 4 };
Q_DECLARE_FLAGS(TSaveKindsProperties, TSaveKindProperties)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSaveKindsProperties)

// The translation component: replaces the texts of a window and of everything it owns from the
// current language file, looks up texts set by code as messages, and writes template language
// files from windows as designed. It holds no file open and caches nothing between calls: each
// operation reads the language file afresh. UI thread only.
class TLangChanger : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Separator READ Separator WRITE SetSeparator)
    Q_PROPERTY(QString LngPostfix READ LngPostfix WRITE SetLngPostfix)
    Q_PROPERTY(QStringList ExcludeProperties READ ExcludeProperties WRITE SetExcludeProperties)
public:
    explicit TLangChanger(QObject *parent = nullptr);

    QString LangFile() const { return langFile_; }
    // Makes path the current language file; a file that exists gets its bare lines turned into
    // entries with an empty value (the file is rewritten then). The current path again: nothing.
    void SetLangFile(const QString &path);

    QString Separator() const { return separator_; }
    void SetSeparator(const QString &value);
    QString LngPostfix() const { return lngPostfix_; }
    void SetLngPostfix(const QString &value);
    QStringList ExcludeProperties() const { return excludeProperties_; }
    void SetExcludeProperties(const QStringList &names) { excludeProperties_ = names; }

    // Translates form and the components it owns: the dictionary (LngCaptions), then
    // LngControls, then the form's own Translations. Nothing when LangFile is empty.
    void TranslateForm(QObject *form);
    // The locale the current language file names for the toolkit's own dialogs ("ru" from the
    // Messages entry LngLocale); empty when it names none, as the English file does.
    QString LngLocale() const;
    // The translation of a text set by code; the text itself when the file has none.
    QString TranslateMessage(const QString &userMessage) const;

    // The dictionary pass over one object's text properties.
    void TranslateObjLngProperties(QObject *object, const LangFile::Document &language);
    // Assigns value, read by the kind of the property that path reaches from root (a component
    // name, object-valued properties, then the property); a path that reaches nothing is skipped.
    void ChangeProperty(QObject *root, const QString &path, const QString &value);

    // Template writer: adds the entries of form and its components to TemplateFile. False when
    // the file could not be written.
    bool SaveProperties(QObject *form, TSaveKindsProperties saveKind);
    bool SaveObject(QObject *object, const QString &objectName, TSaveKindsProperties saveKind);
    // The template's path; empty means "Native.lng" in LanguageFolder().
    QString TemplateFile;
    QPointer<QObject> SavedForm;

private:
    bool isExcluded(const QString &propertyName) const;

    QString langFile_;
    QString separator_ = QStringLiteral(",");
    QString lngPostfix_ = QStringLiteral("_lng");
    QStringList excludeProperties_{QStringLiteral("Category"), QStringLiteral("DefaultExt")};
};

// The message lookup in fileName: Messages first, then LngCaptions, the text itself without an
// entry; the blanks around text stay around the translation. Line breaks are CR LF.
QString LngTranslateMessage(const QString &fileName, const QString &text);
QString RemoveEnter(const QString &text);
QString RestoreEnter(const QString &text);

// The folder language files live in: ProgramFilesFolder() (tests may point it elsewhere).
QString LanguageFolder();
void SetLanguageFolder(const QString &folder);
// LanguageFolder() + "/" + language + ".lng": the language file every window is translated with;
// when no file has that exact name, the one the Language menu lists under language (its ending
// ".lng" in another letter case).
QString LanguageFilePath(const QString &language);
