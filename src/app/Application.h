#pragma once
#include <QString>

// The application's title ("Tessarine" at first, "Tessarine " + version once the main window is
// built): the caption of the main window and of the program's error boxes.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// Shows an error box with the application's title (the platform's standard error report).
void ShowErrorBox(const QString &text);
