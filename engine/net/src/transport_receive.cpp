// The receiving half of a transport: which packets are kept and acknowledged, the receiver's side of
// the window, reassembly of fragments, and the queues the game reads from.
#include <algorithm>

#include "engine/core/log.hpp"

#include "engine/net/transport.hpp"

namespace engine::net {
namespace {

std::int32_t wrapping_diff(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(a - b); }

bool carries_id(ChannelMode mode) { return mode != ChannelMode::UnorderedUnreliable; }

}  // namespace

void Transport::record_received(std::uint16_t packet_id) {
    if (!latest_received_) {
        latest_received_ = packet_id;
        received_bits_ = 0;
        return;
    }
    const int d = wrapping_diff(packet_id, *latest_received_);
    if (d > 0) {
        received_bits_ = d < 32 ? received_bits_ << d : 0;
        if (d <= 32) received_bits_ |= 1u << (d - 1);
        latest_received_ = packet_id;
    } else if (d < 0 && -d <= 32) {
        received_bits_ |= 1u << (-d - 1);
    }
}

Transport::Keep Transport::keep(const Channel& c, std::uint16_t id) const {
    const std::int32_t d = wrapping_diff(id, c.expected);
    if (d < 0) return Keep::Duplicate;
    if (static_cast<std::size_t>(d) >= config_.max_unacked_messages) return Keep::Refused;
    if (c.settings.mode == ChannelMode::OrderedReliable)
        return c.held.contains(id) ? Keep::Duplicate : Keep::New;
    return c.seen[id] ? Keep::Duplicate : Keep::New;
}

bool Transport::already_delivered(const Channel& c, std::uint16_t id) const {
    return c.settings.reliable() && keep(c, id) == Keep::Duplicate;
}

bool Transport::fragment_has_room(const WireFragment& f) const {
    const Channel& c = channels_[f.channel];
    if (!c.settings.reliable()) return true;
    const Keep k = keep(c, f.message_id);
    if (k != Keep::New) return k == Keep::Duplicate;
    const auto it = c.reassembly.find(f.message_id);
    bool completes = f.count == 1;
    if (it == c.reassembly.end()) {
        if (!reassembly_fits(c.reassembly.size(), c.reassembly_bytes, f.count)) return false;
    } else {
        const Reassembly& r = it->second;
        completes = r.count == f.count && r.fragments[f.index].empty() && r.received + 1 == r.count;
    }
    // The fragment that completes an unordered message needs a place in the game's queue.
    return !completes || c.settings.mode != ChannelMode::UnorderedReliable ||
           c.delivered.size() < config_.max_received_messages;
}

bool Transport::packet_can_be_kept(const TransportPacket& p) const {
    if (p.fragment && !fragment_has_room(*p.fragment)) return false;
    // A new unordered message needs room in the game's queue. A packet is kept whole while the queue is
    // not full, so the queue may pass its bound by one packet's messages; refusing a packet that holds
    // more new messages than the whole bound would never let it in.
    for (const MessageGroup& g : p.groups) {
        const Channel& c = channels_[g.channel];
        if (!c.settings.reliable()) continue;
        for (const WireMessage& m : g.messages) {
            if (!m.id) continue;
            const Keep k = keep(c, *m.id);
            if (k == Keep::Refused) return false;
            if (k == Keep::New && c.settings.mode == ChannelMode::UnorderedReliable &&
                c.delivered.size() >= config_.max_received_messages)
                return false;
        }
    }
    return true;
}

bool Transport::receive_packet(Instant now, ByteSpan bytes) {
    TransportLimits limits;
    limits.channel_count = static_cast<std::uint16_t>(channels_.size());
    limits.max_fragments =
        static_cast<std::uint32_t>(config_.max_message_bytes / std::max<std::size_t>(fragment_size_, 1) + 1);
    auto parsed = read_transport_packet(bytes, limits);
    if (!parsed) {
        ++stats_.malformed;
        engine::log::debug("net", "malformed transport packet of {} bytes dropped ({} so far)", bytes.size(),
                           stats_.malformed);
        return false;
    }
    TransportPacket& p = *parsed;
    // The peer's acknowledgements hold even when this packet's content must wait; otherwise a receiver
    // that is full would also stall its own sending. A header that has received nothing claims nothing.
    if (p.header.last_received != no_packet_received || p.header.ack_bits != 0) {
        on_ack(now, p.header.last_received);
        for (int k = 0; k < 32; ++k)
            if (p.header.ack_bits & (1u << k))
                on_ack(now, static_cast<std::uint16_t>(p.header.last_received - 1 - k));
    }
    // A reliable message that cannot be kept refuses its whole packet, unacknowledged, so the peer sends it
    // again; acknowledging it and dropping the message would lose it for good.
    if (!packet_can_be_kept(p)) {
        ++stats_.refused;
        return false;
    }
    const bool newest = !latest_received_ || wrapping_diff(p.header.packet_id, *latest_received_) > 0;
    record_received(p.header.packet_id);
    if (p.header.type != TransportPacketType::AcksOnly) ack_due_ = true;
    // A late packet does not take the peer's tick back.
    if (newest) peer_tick_ = p.header.tick;
    if (p.fragment) accept_fragment(std::move(*p.fragment));
    for (MessageGroup& g : p.groups)
        for (WireMessage& m : g.messages) accept(g.channel, m.id, std::move(m.body));
    return true;
}

void Transport::accept(std::uint16_t channel, std::optional<std::uint16_t> id, Bytes body) {
    Channel& c = channels_[channel];
    if (carries_id(c.settings.mode) && !id) return;
    switch (c.settings.mode) {
        case ChannelMode::UnorderedUnreliable:
            if (c.delivered.size() < config_.max_received_messages) c.delivered.push_back(std::move(body));
            break;
        case ChannelMode::SequencedUnreliable:
            if (c.newest && wrapping_diff(*id, *c.newest) <= 0) return;
            c.newest = id;
            if (c.delivered.size() < config_.max_received_messages) c.delivered.push_back(std::move(body));
            break;
        case ChannelMode::UnorderedReliable:
            if (keep(c, *id) != Keep::New) return;
            c.seen[*id] = true;
            c.delivered.push_back(std::move(body));
            // Ids behind the oldest undelivered one are told apart by distance, so their marks can go.
            while (c.seen[c.expected]) c.seen[c.expected++] = false;
            break;
        case ChannelMode::OrderedReliable:
            if (keep(c, *id) == Keep::New) c.held.emplace(*id, std::move(body));
            break;
    }
}

void Transport::accept_fragment(WireFragment f) {
    Channel& c = channels_[f.channel];
    // Late copies of a message already put together must not start a reassembly that never completes.
    if (already_delivered(c, f.message_id)) return;
    if (f.bytes.size() > fragment_size_) return;
    auto it = c.reassembly.find(f.message_id);
    if (it == c.reassembly.end()) {
        // Only an unreliable channel gets here without room: it gives up its oldest reassemblies.
        while (!c.reassembly.empty() && !reassembly_fits(c.reassembly.size(), c.reassembly_bytes, f.count)) {
            auto oldest = std::min_element(
                c.reassembly.begin(), c.reassembly.end(),
                [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
            c.reassembly_bytes -= oldest->second.count * fragment_size_;
            c.reassembly.erase(oldest);
        }
        c.reassembly_bytes += f.count * fragment_size_;
        Reassembly r;
        r.count = f.count;
        r.fragments.resize(f.count);
        r.order = reassembly_order_++;
        it = c.reassembly.emplace(f.message_id, std::move(r)).first;
    }
    Reassembly& r = it->second;
    if (r.count != f.count || !r.fragments[f.index].empty()) return;
    r.fragments[f.index] = std::move(f.bytes);
    if (++r.received < r.count) return;
    Bytes message;
    for (Bytes& part : r.fragments) message.insert(message.end(), part.begin(), part.end());
    const std::uint16_t id = it->first;
    c.reassembly_bytes -= r.count * fragment_size_;
    c.reassembly.erase(it);
    accept(f.channel, id, std::move(message));
}

std::optional<Bytes> Transport::receive(std::uint16_t channel) {
    if (channel >= channels_.size()) return std::nullopt;
    Channel& c = channels_[channel];
    if (c.settings.mode == ChannelMode::OrderedReliable) {
        // The window moves on only as the game takes messages, so what is kept never outgrows it.
        auto it = c.held.find(c.expected);
        if (it == c.held.end()) return std::nullopt;
        Bytes b = std::move(it->second);
        c.held.erase(it);
        ++c.expected;
        return b;
    }
    if (c.delivered.empty()) return std::nullopt;
    Bytes b = std::move(c.delivered.front());
    c.delivered.pop_front();
    return b;
}

}  // namespace engine::net
