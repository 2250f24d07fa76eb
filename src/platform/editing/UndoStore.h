#pragma once
#include <QImage>
#include <deque>

// The undo store of a picture: whole copies kept in memory, newest last, at most Limit of them
// (storing one more drops the oldest). Copies share pixels with the picture until either changes.
class UndoStore {
public:
    void SetUndoLimit(int limit);
    int UndoLimit() const { return limit_; }
    int UndoCount() const { return int(copies_.size()); }

    // Pushes a copy of picture.
    void SaveUndo(const QImage &picture);
    // Puts the newest copy into picture and keeps it in the store; false (picture untouched) when
    // the store is empty.
    bool Undo(QImage &picture) const;
    // Removes the newest copy; nothing when the store is empty.
    void ClearUndo();

private:
    std::deque<QImage> copies_;
    int limit_ = 1;
};
