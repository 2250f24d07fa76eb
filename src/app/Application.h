#pragma once
#include <QApplication>
#include <QString>

// The application's title ("Tessarine" at first, "Tessarine " + version once the main window is
// built): the caption of the main window and of the program's error boxes.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// Shows an error box with the application's title (the platform's standard error report).
void ShowErrorBox(const QString &text);

// The application object. An error that escapes a command (a handler of the toolkit, the writer,
// a setting that cannot be read) is shown in an error box and ends only that command; the
// program carries on. Anything thrown that is no std::exception shows an empty message.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
