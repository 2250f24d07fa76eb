#include "platform/video/VideoGraph.h"

// Placeholder: a graph that never opens anything.
class VideoGraphPrivate {};

VideoGraph::VideoGraph(QObject *parent) : QObject(parent), d(std::make_unique<VideoGraphPrivate>()) {}
VideoGraph::~VideoGraph() = default;
void VideoGraph::FileInput(const QString &) {}
void VideoGraph::EnableSampleGrabber(bool) {}
void VideoGraph::RenderAudio(bool) {}
void VideoGraph::Connect() {}
bool VideoGraph::GraphCreated() const { return false; }
qint64 VideoGraph::GetDuration() const { return 0; }
qint64 VideoGraph::GetPosition() const { return 0; }
void VideoGraph::SetPosition(qint64) {}
void VideoGraph::Run() {}
void VideoGraph::Pause() {}
void VideoGraph::Stop() {}
VideoGraph::GraphState VideoGraph::State() const { return gsStopped; }
void VideoGraph::SetRate(double) {}
bool VideoGraph::GetEventCode(int &) { return false; }
void VideoGraph::Disconnect() {}
bool VideoGraph::GetSample(QImage &, bool) { return false; }
QSize VideoGraph::VideoSize() const { return {}; }
void VideoGraph::customEvent(QEvent *) {}
