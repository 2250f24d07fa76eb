#include "lang/QtDialogsLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

namespace QtDialogsLanguage {
namespace {

struct State {
    QString locale;
    std::unique_ptr<QTranslator> translator;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void Use(const QString &locale)
{
    State &s = state();
    // The locale comes from a language file: it names a file in the translations folder, so
    // nothing but a locale's letters may reach the path.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*$"));
    const QString wanted = valid.match(locale).hasMatch() ? locale : QString();
    if (wanted == s.locale && (wanted.isEmpty() || s.translator))
        return;
    if (s.translator) {
        QCoreApplication::removeTranslator(s.translator.get());
        s.translator.reset();
    }
    s.locale.clear();
    if (wanted.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_") + QString(wanted).replace(u'-', u'_'), folder))
        return;
    QCoreApplication::installTranslator(translator.get());
    s.translator = std::move(translator);
    s.locale = wanted;
}

QString Current() { return state().locale; }

} // namespace QtDialogsLanguage
