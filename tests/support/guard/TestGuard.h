#pragma once
#include "settings/Settings.h"

#include <QtTest>

// How long a modal window (message box, dialog) may stay open before the guard every test program
// carries closes it and fails the running test. Tests that answer a window do so within a few
// hundred milliseconds; this is only the net under a fault.
constexpr int kModalLeftOpenMs = 8000;

// Runs statement; a SettingsError escaping it fails the running test with the error's text and
// leaves the test function. Qt Test would otherwise stop the whole program at the exception and
// lose the results of every test after it.
#define GUARD_SETTINGS(statement)                                                                       \
    do {                                                                                                \
        try {                                                                                           \
            statement;                                                                                  \
        } catch (const SettingsError &settingsError) {                                                  \
            QFAIL(settingsError.what());                                                                \
        }                                                                                               \
    } while (false)
