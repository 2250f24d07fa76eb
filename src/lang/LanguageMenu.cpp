/*
 * Turns the language files of a folder into checkable menu items and keeps the current language
 * marked in their captions. Build stores the plain name in each item's status tip and shows it,
 * marked or not, as the text. Mark later rebuilds every caption from the status tip, so marks
 * never pile up, and LanguageOf goes from a caption back to a name.
 */
#include "lang/LanguageMenu.h"

#include "platform/controls/HiDpiPixmap.h"
#include "platform/files/FolderReader.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace LanguageMenu {
namespace {

const QString kMark = QStringLiteral("+ ");

QString markedCaption(const QString &hint, const QString &language)
{
    // The comparison is exact, case included.
    return hint == language ? kMark + hint : hint;
}

} // namespace

QList<QAction *> Build(QMenu *language1, const QString &folder, const QString &current,
                       const QList<QPixmap> &flags)
{
    QList<QAction *> items;
    QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.lng")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return ListsBefore(a.fileName(), b.fileName()); });
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Only the last extension is cut, so "pt.BR.lng" becomes "pt.BR".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot >= 0 ? name.left(dot) : name;
        auto *item = new QAction(language1);
        item->setText(base);
        item->setStatusTip(base);
        item->setCheckable(true);
        // The size checks let a caller pass fewer than two flags; the item then simply has no
        // icon.
        if (base == QLatin1String("English") && flags.size() > 0)
            item->setIcon(flags.at(0));
        else if (base == QLatin1String("Russian") && flags.size() > 1)
            item->setIcon(flags.at(1));
        item->setText(markedCaption(base, current));
        language1->addAction(item);
        items << item;
    }
    return items;
}

QString LanguageOf(const QString &caption)
{
    QString language = caption;
    // Removes every occurrence, not just a leading one.
    language.remove(kMark);
    return language.remove(QLatin1Char('&'));
}

void Mark(const QMenu *language1, const QString &language)
{
    // Every action in the menu is rewritten, so one without a status tip would lose its caption.
    for (QAction *item : language1->actions())
        item->setText(markedCaption(item->statusTip(), language));
}

QList<QPixmap> FlagImages()
{
    constexpr int w = 18, h = 12;
    QPixmap us = HiDpiPixmap(QSize(w, h));
    {
        // The inner block ends the painter before the pixmap is copied into the result.
        QPainter p(&us);
        for (int row = 0; row < h; ++row)
            p.fillRect(0, row, w, 1, row % 2 == 0 ? QColor(178, 34, 52) : Qt::white);
        p.fillRect(0, 0, 8, 7, QColor(60, 59, 110));
        p.setPen(Qt::white);
        for (int y = 1; y < 7; y += 2)
            for (int x = 1 + (y / 2) % 2; x < 8; x += 2)
                p.drawPoint(x, y);
    }
    QPixmap ru = HiDpiPixmap(QSize(w, h));
    {
        QPainter p(&ru);
        p.fillRect(0, 0, w, 4, Qt::white);
        p.fillRect(0, 4, w, 4, QColor(0, 57, 166));
        p.fillRect(0, 8, w, 4, QColor(213, 43, 30));
    }
    return {us, ru};
}

} // namespace LanguageMenu
