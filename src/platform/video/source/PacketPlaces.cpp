#include "platform/video/source/PacketPlaces.h"

#include <algorithm>

void PacketPlaces::add(const AVPacket *packet, int videoStream)
{
    if (packet->pos < 0 || packet->pos <= lastPos())
        return;
    const bool key = packet->stream_index == videoStream && (packet->flags & AV_PKT_FLAG_KEY)
                     && packet->dts != AV_NOPTS_VALUE;
    packets_.push_back({packet->pos, packet->pts, packet->dts, packet->stream_index, key});
    if (key)
        keys_.push_back(packets_.size() - 1);
}

bool PacketPlaces::reaches(int64_t dts) const
{
    return complete_ || (!keys_.empty() && packets_[keys_.back()].dts > dts);
}

const PacketPlaces::Packet *PacketPlaces::keyframeBefore(int64_t dts, int back) const
{
    const auto after =
        std::upper_bound(keys_.begin(), keys_.end(), dts, [&](int64_t t, size_t i) { return t < packets_[i].dts; });
    const auto index = after - keys_.begin() - 1 - back;
    return index >= 0 ? &packets_[keys_[size_t(index)]] : nullptr;
}

const PacketPlaces::Packet *PacketPlaces::lastKeyframe() const
{
    return keys_.empty() ? nullptr : &packets_[keys_.back()];
}

const PacketPlaces::Packet *PacketPlaces::find(int64_t pos, int stream) const
{
    const auto it =
        std::lower_bound(packets_.begin(), packets_.end(), pos, [](const Packet &p, int64_t at) { return p.pos < at; });
    return it != packets_.end() && it->pos == pos && it->stream == stream ? &*it : nullptr;
}

void PacketPlaces::restamp(AVPacket *packet)
{
    auto shift = std::find_if(shifts_.begin(), shifts_.end(), [&](const Shift &s) { return s.stream == packet->stream_index; });
    const int64_t read = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (const Packet *known = find(packet->pos, packet->stream_index)) {
        const int64_t truth = known->dts != AV_NOPTS_VALUE ? known->dts : known->pts;
        if (read != AV_NOPTS_VALUE && truth != AV_NOPTS_VALUE) {
            if (shift == shifts_.end())
                shift = shifts_.insert(shifts_.end(), {packet->stream_index, 0});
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
