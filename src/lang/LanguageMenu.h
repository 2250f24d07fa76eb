#pragma once
#include <QList>
#include <QPixmap>
#include <QString>

class QAction;
class QMenu;

// The Language menu's items: one per language file, its Hint (the status tip) the language's
// base name for good, its Caption that name with "+ " before it while it is the current language.
namespace LanguageMenu {

// Adds an item to language1 for each entry named "*.lng" in folder (files of any attributes and
// folders alike), in the order the folder lists them: names sorted without regard to case. The
// items belong to the menu, check themselves when clicked and show flags[0] for "English",
// flags[1] for "Russian".
QList<QAction *> Build(QMenu *language1, const QString &folder, const QString &current,
                       const QList<QPixmap> &flags);
// The language an item's caption names: without any "+ ", and without "&" (which a file name
// may hold but a menu caption cannot show).
QString LanguageOf(const QString &caption);
// Moves the "+ " mark to the item of language.
void Mark(const QMenu *language1, const QString &language);
// The two 18 x 12 flags: 0 the United States, 1 Russia.
QList<QPixmap> FlagImages();

} // namespace LanguageMenu
