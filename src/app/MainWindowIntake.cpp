// Files and folders dropped on the window.
#include "app/MainWindow.h"

#include "intake/FolderScan.h"
#include "intake/MaskTest.h"
#include "platform/controls/OpenDialog.h"

#include <QApplication>
#include <QCursor>

namespace {

// A large tree takes a while to search and the window cannot respond meanwhile.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

void TForm_Tessarine::JvDropTarget1DragDrop(const QStringList &names)
{
    if (DropSubtitleFile(names))
        return;
    QStringList candidates;
    {
        BusyCursor busy;
        // The filter is read afresh: a language file may have changed it since the last drop.
        candidates = CollectCandidates(names, MaskListFromFilter(OpenImageEnDialog1->Filter));
    }
    if (candidates.isEmpty())
        return;
    const QString path = candidates.first();
    DisconnectGraph();
    OpenVideo(path);
    SetCaptionForFile(path);
}
