#include "lang/LangChanger.h"

#include <QCoreApplication>

TLangChanger::TLangChanger(QObject *parent) : QObject(parent) {}

void TLangChanger::SetLangFile(const QString &fileName) { langFile_ = fileName; }

void TLangChanger::TranslateForm(QWidget *) {}

QString TLangChanger::TranslateMessage(const QString &userMessage) const { return userMessage; }

QString LanguageFilePath(const QString &language)
{
    return QCoreApplication::applicationDirPath() + '/' + language + ".lng";
}
