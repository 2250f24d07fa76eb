#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class MaskList;

// Whether the first bytes of a file are an MPEG transport stream: the sync byte 0x47 at the start
// of every packet of 188 bytes (or at byte 4 of every packet of 192, as in M2TS files), at least
// two packets of it. A file named *.ts, *.mts or *.m2ts counts as a video only then.
bool LooksLikeTransportStream(QByteArrayView head);
constexpr qsizetype kTransportStreamProbeBytes = 5 * 192;

// Searches dropped files and folders for videos. Plain functions on the file system: no window,
// no event loop. They block until the whole tree is walked.

// Appends to candidates the full path of every file below folder whose own name masks accepts and
// that passes the check every open makes (a readable regular file, links followed). Depth first: a subfolder is searched completely before the next entry of its folder.
// Entries come in the order of their upper-case names, hidden ones included. A folder that was
// already searched in this scan (reached again through a link) is not entered again; a folder
// that cannot be read contributes nothing.
void ScanFolder(const QString &folder, const MaskList &masks, QStringList &candidates);

// The video files among dropped names, in drop order: a folder (or a name whose attributes cannot
// be read) is searched with ScanFolder, a regular file is taken when masks accepts its full path,
// readable or not (the open then reports a file it cannot read). Named pipes, devices and the like
// are never taken, whatever their name.
QStringList CollectCandidates(const QStringList &droppedNames, const QString &maskList);
