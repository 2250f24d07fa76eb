// Seeking in files whose demuxer cannot seek by time (an MXF without an index, which seeks to a
// byte guessed from the bit rate and stamps what it reads there with the target's time). Read
// from the start, packets carry their own times and places: once those of the keyframes before a
// target are known, a seek goes by bytes to one of them and decodes on, as a seek by time does in
// an indexed file, and the packets read there get back the times they had from the start.
#include "platform/video/source/MediaSource.h"

#include <algorithm>
#include <vector>

int MediaSource::readDemuxed(AVPacket *packet)
{
    const int r = av_read_frame(fmt_, packet);
    if (r >= 0 && restamping_)
        places_.restamp(packet);
    return r;
}

bool MediaSource::mapPlacesTo(int64_t tgt)
{
    if (places_.reaches(tgt))
        return true;
    if (placesReader_.joinable()) {
        // The reader of the whole file is on its way: waited for as far as needed.
        while (!stopped() && !places_.waitFor(tgt, std::chrono::milliseconds(20))) {
            if (places_.finished())
                return false;
        }
        return places_.reaches(tgt);
    }
    // On from the last keyframe known: the packets from there on are found in the table again,
    // which tells the times of those that follow. At first from the very start.
    const std::optional<PacketPlaces::Packet> from = places_.lastKeyframe();
    if (!(from ? positionAt(from->pos, kByPlace) : positionAt(originTs_, 3)))
        return false;
    int r = 0;
    while (!places_.reaches(tgt) && !stopped() && (r = readDemuxed(pkt_)) >= 0) {
        places_.add(pkt_, videoIndex_);
        av_packet_unref(pkt_);
    }
    // A read error ends the stream here as it does for decoding.
    if (r < 0 && !stopped())
        places_.finish(true);
    return places_.reaches(tgt);
}

void MediaSource::startReadingPlaces()
{
    // Its own input, opened as a reopened source opens it, so that its packets carry the times
    // this source's carry when read from the start. What it needs of this source is taken here:
    // the source's own thread changes its stream indices while it reopens its input.
    placesReader_ = std::thread([this, path = path_, video = videoIndex_, audio = audioIndex_] {
        MediaSource reader(&placesStop_);
        reader.path_ = path;
        reader.videoIndex_ = video;
        reader.audioIndex_ = audio;
        bool atEnd = false;
        if (reader.openInput()) {
            int r = 0;
            while (!placesStop_.load(std::memory_order_relaxed) && (r = av_read_frame(reader.fmt_, reader.pkt_)) >= 0) {
                places_.add(reader.pkt_, video);
                av_packet_unref(reader.pkt_);
            }
            atEnd = r < 0 && !placesStop_.load(std::memory_order_relaxed);
        }
        places_.finish(atEnd);
    });
}

void MediaSource::stopReadingPlaces()
{
    placesStop_ = true;
    if (placesReader_.joinable())
        placesReader_.join();
}

bool MediaSource::seekByPlace(int64_t tgt, AVFrame *answer, AVFrame *next)
{
    // A keyframe decoded at or before the target may still show after it (its leading B
    // pictures come after it in the file): then one before it.
    if (!mapPlacesTo(tgt))
        return false;
    for (int back = 0, tries = 0; tries < 3; ++back) {
        const std::optional<PacketPlaces::Packet> key = places_.keyframeBefore(tgt, back);
        if (key && key->shownAfter > tgt && places_.keyframeBefore(tgt, back + 1))
            continue;
        ++tries;
        if (!key || !positionAt(key->pos, kByPlace))
            return false;
        const int r = seekTry(tgt, false, false, answer, next);
        if (r == 1)
            return true;
        if (r < 0 || stopped())
            return false;
    }
    return false;
}

bool MediaSource::keyframeByPlace(int64_t tgt, AVFrame *out)
{
    if (!mapPlacesTo(tgt))
        return false;
    const std::optional<PacketPlaces::Packet> key = places_.keyframeBefore(tgt);
    return key && keyframeFrom(AV_NOPTS_VALUE, tgt, out, &*key);
}

bool MediaSource::seeksLandAsLabelled()
{
    // Some demuxers without an index (MXF) seek to a byte guessed from the bit rate and stamp
    // what they read there with the target's time. Read from the start, the first packets'
    // places and times are known; a seek among them must find a packet where one was read, with
    // the time it had then.
    constexpr int kPackets = 48;
    if (!positionAt(originTs_, 3))
        return false;
    std::vector<std::pair<int64_t, int64_t>> read; // position, decoding time
    while (int(read.size()) < kPackets && !stopped() && av_read_frame(fmt_, pkt_) >= 0) {
        if (pkt_->stream_index == videoIndex_ && pkt_->pos >= 0 && pkt_->dts != AV_NOPTS_VALUE)
            read.emplace_back(pkt_->pos, pkt_->dts);
        av_packet_unref(pkt_);
    }
    if (read.size() < 8)
        return true; // too short to tell; every seek lands near the start anyway
    // A seek that fails, or lands on a packet stamped outside the stretch read, tells nothing.
    const int64_t probe = read[read.size() * 3 / 4].second;
    bool honest = true;
    if (positionAt(probe, 0)) {
        while (!stopped() && av_read_frame(fmt_, pkt_) >= 0) {
            const bool video = pkt_->stream_index == videoIndex_;
            if (video && pkt_->dts != AV_NOPTS_VALUE && pkt_->dts >= read.front().second
                && pkt_->dts <= read.back().second) {
                const auto it = std::find_if(read.begin(), read.end(), [&](const auto &r) { return r.first == pkt_->pos; });
                honest = it != read.end() && it->second == pkt_->dts;
            }
            av_packet_unref(pkt_);
            if (video)
                break;
        }
    }
    positionAt(originTs_, 3);
    return honest;
}
