/*
 * Drives the real main window through its own methods; create overwrites the global Settings both
 * before construction and before showing, so windows still alive from earlier share the change.
 */
#include "TestWindow.h"

#include "TestEnv.h"
#include "app/MainWindow.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QtTest>

namespace testwindow {

TForm_Tessarine *create(Show show)
{
    Settings = TSettings{};
    auto *window = new TForm_Tessarine;
    // The constructor has read the stored settings, which say this is the first start.
    Settings.FirstStart = false;
    if (show == Show::Hidden)
        return window;
    window->show();
    if (show == Show::Active) {
        window->activateWindow();
        // QVERIFY returns without a value, which a function returning a pointer cannot do; in the
        // lambda a failure ends only the lambda, and the caller still gets the window to delete.
        [window] { QVERIFY(QTest::qWaitForWindowActive(window)); }();
    }
    return window;
}

void openFixture(TForm_Tessarine &window, const QString &name)
{
    window.DisconnectGraph();
    window.OpenVideo(fixturePath(name));
    window.SetCaptionForFile(fixturePath(name));
    QVERIFY(!window.MediaPlayerMode);
}

void pause(TForm_Tessarine &window)
{
    // A video that is not playing fails here, before the click.
    QVERIFY(window.Playing());
    window.ButtonPlayPauseClick();
    QVERIFY(!window.Playing());
    QCOMPARE(window.DShow->State(), VideoGraph::gsPaused);
}

} // namespace testwindow
