/*
 * Trims from the front of the deque and saves, reads and removes at the back, so stepping back
 * further takes ClearUndo() after each Undo().
 */
#include "platform/editing/UndoStore.h"

#include <algorithm>

void UndoStore::SetUndoLimit(int limit)
{
    // A negative limit becomes 0, which empties the store and turns SaveUndo() off.
    limit_ = std::max(limit, 0);
    while (int(copies_.size()) > limit_)
        copies_.pop_front();
}

void UndoStore::SaveUndo(const QImage &picture)
{
    if (limit_ == 0)
        return;
    if (int(copies_.size()) >= limit_)
        copies_.pop_front();
    copies_.push_back(picture);
}

bool UndoStore::Undo(QImage &picture) const
{
    if (copies_.empty())
        return false;
    picture = copies_.back();
    return true;
}

void UndoStore::ClearUndo()
{
    if (!copies_.empty())
        copies_.pop_back();
}
