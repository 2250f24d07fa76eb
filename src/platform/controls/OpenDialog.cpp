#include "platform/controls/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>

OpenDialog::OpenDialog(QObject *parent) : QObject(parent) {}

QStringList OpenDialog::QtFilters(const QString &filter)
{
    const QStringList parts = filter.split('|');
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // "*.*" means every file, as it does on the system the filter was written for; here it
        // would need a dot in the name. The description keeps the text as given.
        if (patterns.trimmed() == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        // Qt reads the patterns from the last parentheses and, with the details hidden, shows
        // the description exactly as given.
        result << parts[i] + " (" + patterns + ")";
    }
    return result;
}

QStringList OpenDialog::FilterPatterns(const QString &filter, int index)
{
    const QStringList parts = filter.split('|');
    const int at = 2 * index + 1;
    if (at >= parts.size())
        return {};
    return parts[at].split(';', Qt::SkipEmptyParts);
}

bool OpenDialog::Execute(QWidget *parent)
{
    const QString dir = FileName.isEmpty() ? QString() : QFileInfo(FileName).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), dir, QtFilters(Filter).join(";;"),
                                                        nullptr, QFileDialog::HideNameFilterDetails);
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}
