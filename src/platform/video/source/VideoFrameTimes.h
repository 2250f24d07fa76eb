#pragma once
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <optional>
#include <vector>

// The start of every frame of a video's picture stream in display order, in VideoGraph's units
// (100 ns from the first frame), counted from the frames' own timestamps: frame N of a video
// of variable frame rate is entry N. Reads the whole file once (packets only where they all carry
// a presentation time, else decoding), so it is for a batch, not for every step. std::nullopt
// when the file cannot be opened or read as a video, or once stop (when given) is set. Any thread.
std::optional<std::vector<qint64>> ReadFrameStarts(const QString &path, const std::atomic<bool> *stop = nullptr);
