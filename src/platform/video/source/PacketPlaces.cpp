/*
 * Keeps a growing table of packets sorted by byte position, and beside it an index of the video
 * keyframes sorted by decoding time, so both can be binary searched. One reader fills it through
 * add() and ends with finish(), while seeks wait for the part they need, pick a keyframe and have
 * restamp() correct what is read after it. The mutex guards the table and its flags, but not
 * shifts_, which belongs to one thread.
 */
#include "platform/video/source/PacketPlaces.h"

#include <algorithm>

bool PacketPlaces::empty() const
{
    std::lock_guard lock(mutex_);
    return packets_.empty();
}

bool PacketPlaces::complete() const
{
    std::lock_guard lock(mutex_);
    return complete_;
}

void PacketPlaces::finish(bool atEnd)
{
    {
        std::lock_guard lock(mutex_);
        complete_ = complete_ || atEnd;
        finished_ = true;
    }
    grown_.notify_all();
}

bool PacketPlaces::finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

void PacketPlaces::add(const AVPacket *packet, int videoStream)
{
    {
        std::lock_guard lock(mutex_);
        // Reading again from a known keyframe brings packets already taken. Dropping them keeps
        // positions strictly rising, which findLocked() relies on.
        if (packet->pos < 0 || (!packets_.empty() && packet->pos <= packets_.back().pos))
            return;
        // Keyframes are looked up by decoding time: one that goes back (a damaged file) is left out.
        const bool key = packet->stream_index == videoStream && (packet->flags & AV_PKT_FLAG_KEY)
                         && packet->dts != AV_NOPTS_VALUE
                         && (keys_.empty() || packet->dts > packets_[keys_.back()].dts);
        packets_.push_back({packet->pos, packet->pts, packet->dts, packet->stream_index, key, packet->dts});
        if (key) {
            keys_.push_back(packets_.size() - 1);
            leading_ = true;
        } else if (packet->stream_index == videoStream) {
            // A packet without a pts ends the run until the next keyframe. Only a keyframe sets
            // leading_, so keys_ cannot be empty below.
            leading_ = leading_ && packet->pts != AV_NOPTS_VALUE;
            if (leading_) {
                int64_t &after = packets_[keys_.back()].shownAfter;
                after = std::max(after, packet->pts + std::max<int64_t>(1, packet->duration));
            }
        }
        // Without a new keyframe the answer of reachesLocked() stays the same, so nobody is woken.
        if (!key)
            return;
    }
    grown_.notify_all();
}

bool PacketPlaces::reachesLocked(int64_t dts) const
{
    // Keyframes rise in decoding time, so one past dts proves that none at or before it is still
    // to come: with keys at 0, 40 and 80, 79 is reached but 80 is not.
    return complete_ || (!keys_.empty() && packets_[keys_.back()].dts > dts);
}

bool PacketPlaces::reaches(int64_t dts) const
{
    std::lock_guard lock(mutex_);
    return reachesLocked(dts);
}

bool PacketPlaces::waitFor(int64_t dts, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    grown_.wait_for(lock, timeout, [&] { return reachesLocked(dts) || finished_; });
    return reachesLocked(dts);
}

std::optional<PacketPlaces::Packet> PacketPlaces::keyframeBefore(int64_t dts, int back) const
{
    std::lock_guard lock(mutex_);
    const auto after =
        std::upper_bound(keys_.begin(), keys_.end(), dts, [&](int64_t t, size_t i) { return t < packets_[i].dts; });
    // With keys at 0, 40 and 80 and dts 50, back 0 gives index 1 (40), back 1 gives index 0, and
    // back 2 falls below the start.
    const auto index = after - keys_.begin() - 1 - back;
    if (index < 0)
        return std::nullopt;
    return packets_[keys_[size_t(index)]];
}

std::optional<PacketPlaces::Packet> PacketPlaces::lastKeyframe() const
{
    std::lock_guard lock(mutex_);
    if (keys_.empty())
        return std::nullopt;
    return packets_[keys_.back()];
}

// The pointer holds only under the lock, as add() may move the elements.
const PacketPlaces::Packet *PacketPlaces::findLocked(int64_t pos, int stream) const
{
    const auto it =
        std::lower_bound(packets_.begin(), packets_.end(), pos, [](const Packet &p, int64_t at) { return p.pos < at; });
    return it != packets_.end() && it->pos == pos && it->stream == stream ? &*it : nullptr;
}

void PacketPlaces::restamp(AVPacket *packet)
{
    auto shift = std::find_if(shifts_.begin(), shifts_.end(), [&](const Shift &s) { return s.stream == packet->stream_index; });
    const int64_t read = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    std::optional<Packet> known;
    {
        std::lock_guard lock(mutex_);
        if (const Packet *p = findLocked(packet->pos, packet->stream_index))
            known = *p;
    }
    if (known) {
        const int64_t truth = known->dts != AV_NOPTS_VALUE ? known->dts : known->pts;
        if (read != AV_NOPTS_VALUE && truth != AV_NOPTS_VALUE) {
            if (shift == shifts_.end())
                shift = shifts_.insert(shifts_.end(), {packet->stream_index, 0});
            // Read as 900 but known as 100 gives -800, so a later packet missing from the table
            // and read as 940 becomes 140.
            shift->by = truth - read;
        }
        packet->pts = known->pts;
        packet->dts = known->dts;
        return;
    }
    if (shift == shifts_.end()) {
        packet->pts = AV_NOPTS_VALUE;
        packet->dts = AV_NOPTS_VALUE;
        return;
    }
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += shift->by;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += shift->by;
}
