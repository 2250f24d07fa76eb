#pragma once
#include "platform/video/picture/PictureOptions.h"
#include "snapshot/BlackBars.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Finds the black bars of one video at a time on a worker thread, with a video graph of its own,
// so that playing and stepping in the view are never held up by it (a search seeks sixteen
// times). Calls and Found are on the thread that made the object.
class BarSearch : public QObject {
    Q_OBJECT
public:
    explicit BarSearch(QObject *parent = nullptr);
    // Stops a search under way and waits for its thread.
    ~BarSearch() override;

    // Starts looking in path, prepared as options say; a search under way is stopped first
    // (blocking for at most the frame it is decoding), and its result never arrives.
    void Start(const QString &path, const PictureOptions &options);
    void Stop();

signals:
    // The area found in path: empty (picture.isEmpty()) when the file could not be read.
    void Found(const QString &path, const BlackBars::Area &area);

private:
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> stop_;
};
