#include "intake/FolderScan.h"

#include "intake/MaskTest.h"
#include "platform/files/FolderReader.h"
#include "platform/video/VideoFile.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Item {
    QString key; // the name case-folded: sort key and what the masks see
    QString name;
    EntryKind kind;
};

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
                offer(level.path + item.name);
        }
    }

private:
    // Takes a video only when every other way of opening it would: a readable regular file.
    void offer(const QString &path)
    {
        if (IsOpenableVideoFile(path))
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
            level.items.push_back({entry.name.toCaseFolded(), std::move(entry.name), entry.kind});
        std::sort(level.items.begin(), level.items.end(), [](const Item &a, const Item &b) {
            const int byKey = QStringView(a.key).compare(b.key);
            return byKey != 0 ? byKey < 0 : QStringView(a.name).compare(b.name) < 0;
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
        if (!kind || *kind == EntryKind::Folder)
            ScanFolder(name, masks, candidates);
        else if (masks.accepts(name) && IsOpenableVideoFile(name))
            candidates << name;
    }
    return candidates;
}
