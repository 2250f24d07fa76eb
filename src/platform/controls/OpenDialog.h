#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// A file-open dialog configured like a classic one: a filter of "description|patterns|..." pairs
// and the chosen FileName kept between openings.
class OpenDialog : public QObject {
    Q_OBJECT
    // A language file may change the filter, so it is reachable by name.
    Q_PROPERTY(QString Filter MEMBER Filter)
public:
    explicit OpenDialog(QObject *parent = nullptr);

    QString Filter;
    QString FileName;

    // Shows the dialog modally; true with FileName set when a file was chosen.
    bool Execute(QWidget *parent);

    // The filter in Qt's "description (patterns)" form, one entry per pair.
    static QStringList QtFilters(const QString &filter);
    // The patterns of entry index (0-based) of a filter, e.g. {"*.avi", "*.mpg"}.
    static QStringList FilterPatterns(const QString &filter, int index);
};
