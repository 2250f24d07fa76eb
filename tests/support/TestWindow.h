#pragma once
#include <QString>

class TForm_Tessarine;

// The real main window as the window tests drive it: settings at their defaults and the
// first-start dialog out of the way, so nothing modal stands between a test and the window.
// The helpers check with QVERIFY; a caller that goes on after a failure sees
// QTest::currentTestFailed().
namespace testwindow {

enum class Show {
    Hidden,  // for tests that only need the window's objects
    Shown,   // shown, as after start-up
    Active,  // shown and holding the keyboard, for tests that send keys
};

// A new main window; the caller deletes it.
TForm_Tessarine *create(Show show);

// Opens one of the generated test videos (tests/fixtures) the way the Open command does, after
// closing what the window held; the video opens in the full mode and starts playing.
void openFixture(TForm_Tessarine &window, const QString &name);

// Pauses the playing video and checks that the graph followed.
void pause(TForm_Tessarine &window);

} // namespace testwindow
