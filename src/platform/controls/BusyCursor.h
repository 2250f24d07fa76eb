#pragma once
#include <QGuiApplication>

// The busy cursor over the whole application for as long as the object lives, so work that holds
// the user-interface thread shows that it is under way. Nests: the arrow comes back with the
// outermost one. UI thread only.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
