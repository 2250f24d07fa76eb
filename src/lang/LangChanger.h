#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// The translation component. Until language files are supported every text passes through
// unchanged; the calls are in place so the windows need no rewiring then.
class TLangChanger : public QObject {
    Q_OBJECT
public:
    explicit TLangChanger(QObject *parent = nullptr);

    QString LangFile() const { return langFile_; }
    void SetLangFile(const QString &fileName);
    // Replaces the texts of form (and the components it owns) from the language file.
    void TranslateForm(QWidget *form);
    // The translation of a text set by code; the text itself when there is none.
    QString TranslateMessage(const QString &userMessage) const;

    QString Separator = ",";
    QString LngPostfix = "_lng";
    QStringList ExcludeProperties{"Category", "DefaultExt"};

private:
    QString langFile_;
};

// Folder of the executable + language + ".lng": the language file every window is translated with.
QString LanguageFilePath(const QString &language);
