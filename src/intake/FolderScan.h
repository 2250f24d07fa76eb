#pragma once
#include <QString>
#include <QStringList>

class MaskList;

// Searches dropped files and folders for videos. Plain functions on the file system: no window,
// no event loop. They block until the whole tree is walked.

// Appends to candidates the full path of every file below folder whose own name masks accepts and
// that passes the check every open makes (a readable regular file, links followed). Depth first: a subfolder is searched completely before the next entry of its folder.
// Entries come in name order regardless of letter case, hidden ones included. A folder that was
// already searched in this scan (reached again through a link) is not entered again; a folder
// that cannot be read contributes nothing.
void ScanFolder(const QString &folder, const MaskList &masks, QStringList &candidates);

// The video files among dropped names, in drop order: a folder (or a name whose attributes cannot
// be read) is searched with ScanFolder, a file is taken when masks accepts its full path and it
// passes the same check. Named pipes, devices and the like are never taken, whatever their name.
QStringList CollectCandidates(const QStringList &droppedNames, const QString &maskList);
