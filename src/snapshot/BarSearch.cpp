#include "snapshot/BarSearch.h"

#include "platform/video/playback/VideoGraph.h"

BarSearch::BarSearch(QObject *parent) : QObject(parent) {}

BarSearch::~BarSearch()
{
    Stop();
}

void BarSearch::Stop()
{
    if (stop_)
        stop_->store(true);
    if (worker_.joinable())
        worker_.join();
    stop_.reset();
}

void BarSearch::Start(const QString &path, const PictureOptions &options)
{
    Stop();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    worker_ = std::thread([this, path, options, stop] {
        BlackBars::Area area;
        {
            VideoGraph graph;
            graph.FileInput(path);
            graph.EnableSampleGrabber(false);
            graph.RenderAudio(false);
            graph.DecodeAhead(false);
            graph.SetPictureOptions(options);
            graph.Connect();
            if (graph.GraphCreated() && !stop->load())
                area = BlackBars::Find(graph, stop.get());
        }
        if (stop->load())
            return;
        // Queued to this object: dropped if it is gone by then, and a later Start sets the
        // flag of this search before its result could be taken for the new file's.
        QMetaObject::invokeMethod(
            this,
            [this, path, area, stop] {
                if (!stop->load())
                    emit Found(path, area);
            },
            Qt::QueuedConnection);
    });
}
