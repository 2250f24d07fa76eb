#pragma once
#include <QString>
#include <QWidget>
#include <functional>

// Acts on the next modal window that opens (a message box, a file dialog, a settings dialog):
// polls the event loop for it and runs action once. Call before the code that opens it.
void onNextModal(std::function<void(QWidget *)> action, int timeoutMs = 10000);

// The text of a message box (empty for other windows).
QString messageBoxText(QWidget *modal);
