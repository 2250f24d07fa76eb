#include "intake/FolderScan.h"

#include "intake/MaskTest.h"
#include "platform/files/FolderReader.h"
#include "platform/video/source/VideoFile.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

bool LooksLikeTransportStream(QByteArrayView head)
{
    // Plain transport streams have 188-byte packets; Blu-ray and camcorder files (M2TS) put a
    // 4-byte time code before each, making 192. Every whole packet in the head must start with
    // the sync byte, and at least two must be there, so one stray "G" proves nothing.
    for (const auto &[packet, offset] : {std::pair<qsizetype, qsizetype>{188, 0}, {192, 4}}) {
        qsizetype packets = 0;
        bool synced = true;
        for (qsizetype at = offset; at < head.size() && synced; at += packet, ++packets)
            synced = head[at] == char(0x47);
        if (synced && packets >= 2)
            return true;
    }
    return false;
}

namespace {

struct Item {
    QString key; // the name case-folded: what the masks see
    QString order; // the name upper-cased: the listing's order
    QString name;
    EntryKind kind;
};

// Extensions that video shares with other kinds of file (TypeScript sources are *.ts and *.mts):
// such a file counts only when its first bytes are an MPEG transport stream.
bool sharedExtension(const QString &foldedName)
{
    return foldedName.endsWith(u".ts") || foldedName.endsWith(u".mts") || foldedName.endsWith(u".m2ts");
}

// A file that cannot be read is left to the open, which says why it cannot play it.
bool looksLikeVideo(const QString &path, const QString &foldedName)
{
    if (!sharedExtension(foldedName))
        return true;
    const std::optional<QByteArray> head = ReadFileHead(path, kTransportStreamProbeBytes);
    return !head || LooksLikeTransportStream(*head);
}

// The entries of one folder still to be looked at.
struct Level {
    QString path; // ends in '/'
    std::vector<Item> items;
    size_t next = 0;
};

class Scan {
public:
    Scan(const MaskList &masks, QStringList &candidates) : masks_(masks), candidates_(candidates) {}

    void run(const QString &folder)
    {
        // An explicit stack: a deep tree must not run the thread out of stack.
        std::vector<Level> stack;
        enter(folder, stack);
        while (!stack.empty()) {
            Level &level = stack.back();
            if (level.next == level.items.size()) {
                stack.pop_back();
                continue;
            }
            const Item &item = level.items[level.next++];
            if (item.kind == EntryKind::Folder)
                enter(level.path + item.name, stack); // may move level: not used after this
            else if (item.kind == EntryKind::RegularFile && masks_.acceptsFolded(item.key))
                offer(level.path + item.name, item.key);
        }
    }

private:
    // Takes a video only when every other way of opening it would: a readable regular file.
    void offer(const QString &path, const QString &foldedName)
    {
        if (IsOpenableVideoFile(path) && looksLikeVideo(path, foldedName))
            candidates_ << path;
    }

    void enter(const QString &folder, std::vector<Level> &stack)
    {
        FolderListing listing = ReadFolder(folder);
        if (!listing.readable || !visited_.insert({listing.id.device, listing.id.inode}).second)
            return;
        Level level;
        level.path = folder.endsWith(u'/') ? folder : folder + u'/';
        level.items.reserve(listing.entries.size());
        for (FolderEntry &entry : listing.entries)
            level.items.push_back({entry.name.toCaseFolded(), entry.name.toUpper(), std::move(entry.name), entry.kind});
        std::sort(level.items.begin(), level.items.end(), [](const Item &a, const Item &b) {
            const int byOrder = QStringView(a.order).compare(b.order);
            return byOrder != 0 ? byOrder < 0 : QStringView(a.name).compare(b.name) < 0;
        });
        stack.push_back(std::move(level));
    }

    const MaskList &masks_;
    QStringList &candidates_;
    std::set<std::pair<quint64, quint64>> visited_;
};

} // namespace

void ScanFolder(const QString &folder, const MaskList &masks, QStringList &candidates)
{
    Scan(masks, candidates).run(folder);
}

QStringList CollectCandidates(const QStringList &droppedNames, const QString &maskList)
{
    const MaskList masks(maskList);
    QStringList candidates;
    for (const QString &name : droppedNames) {
        const std::optional<EntryKind> kind = KindOf(name);
        if (!kind || *kind == EntryKind::Folder) {
            ScanFolder(name, masks, candidates);
            continue;
        }
        // A file the user dropped by itself is taken even when it cannot be read: opening it then
        // says why, as the Open command does, rather than nothing happening.
        const QString folded = name.toCaseFolded();
        if (*kind == EntryKind::RegularFile && masks.acceptsFolded(folded) && looksLikeVideo(name, folded))
            candidates << name;
    }
    return candidates;
}
