#pragma once
#include <QString>

// The language of the toolkit's own dialogs (open and save dialogs, message-box buttons, the
// colour dialog): Qt's translations for locale ("ru", "pt_BR") from the system's Qt translations
// folder, or none (English) for an empty locale. Switching installs the new translation and
// removes the previous one. A locale without a translation leaves those dialogs in English.
// UI thread only.
namespace QtDialogsLanguage {

void Use(const QString &locale);
// The locale whose translation is installed now; empty when none is.
QString Current();

} // namespace QtDialogsLanguage
