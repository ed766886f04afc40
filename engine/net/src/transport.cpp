// Channels over transport packets: what is due each pass, how it is packed, and what the peer's
// acknowledgements and packets change.
#include "engine/net/transport.hpp"

#include <algorithm>

#include "engine/net/varint.hpp"

namespace engine::net {
namespace {

constexpr std::uint32_t whole = UINT32_MAX;

std::int16_t wrapping_diff(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(a - b); }

bool carries_id(ChannelMode mode) { return mode != ChannelMode::UnorderedUnreliable; }

}  // namespace

Transport::Transport(std::vector<ChannelSettings> channels, TransportConfig config)
    : config_(config), fragment_size_(fragment_size_for(config.packet_size_limit)), rtt_(config.initial_rtt) {
    channels_.resize(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels_[i].settings = channels[i];
        if (channels[i].mode == ChannelMode::UnorderedReliable) channels_[i].seen.assign(65536, 0);
    }
}

std::size_t Transport::unacked(std::uint16_t channel) const {
    return channel < channels_.size() ? channels_[channel].outgoing.size() : 0;
}

bool Transport::send(std::uint16_t channel, Bytes message, float priority) {
    if (channel >= channels_.size() || message.empty() || message.size() > config_.max_message_bytes)
        return false;
    Channel& c = channels_[channel];
    if (c.outgoing.size() >= config_.max_unacked_messages) return false;
    OutMessage m;
    const std::uint64_t sequence = c.next_sequence++;
    m.id = static_cast<std::uint16_t>(sequence);
    m.priority = priority;
    const std::size_t whole_size = transport_header_bytes + varint_size(channel) + 1 +
                                   wire_message_size(carries_id(c.settings.mode), message.size());
    if (whole_size > config_.packet_size_limit) {
        m.fragment_count = static_cast<std::uint32_t>((message.size() + fragment_size_ - 1) / fragment_size_);
    }
    const std::size_t parts = m.fragment_count == 0 ? 1 : m.fragment_count;
    m.acked.assign(parts, 0);
    m.last_sent.assign(parts, std::nullopt);
    m.remaining = parts;
    m.body = std::move(message);
    c.outgoing.emplace(sequence, std::move(m));
    return true;
}

std::vector<Bytes> Transport::build_packets(Instant now, std::uint32_t tick) {
    struct Candidate {
        std::uint16_t channel;
        std::uint64_t sequence;
        std::uint32_t fragment;
        float accumulated;
    };
    std::vector<Candidate> candidates;
    for (std::size_t ci = 0; ci < channels_.size(); ++ci) {
        Channel& c = channels_[ci];
        if (c.settings.send_interval.count() > 0 && c.last_pass &&
            now - *c.last_pass < c.settings.send_interval)
            continue;
        c.last_pass = now;
        const Duration by_rtt(
            static_cast<std::int64_t>(static_cast<double>(rtt_.count()) * c.settings.resend_factor));
        const Duration resend_after = std::max(c.settings.min_resend_delay, by_rtt);
        for (auto& [sequence, m] : c.outgoing) {
            m.accumulated += m.priority * c.settings.priority;
            for (std::uint32_t part = 0; part < m.acked.size(); ++part) {
                if (m.acked[part]) continue;
                const auto& last = m.last_sent[part];
                const bool due = !last || (c.settings.reliable() && now - *last > resend_after);
                if (due)
                    candidates.push_back({static_cast<std::uint16_t>(ci), sequence,
                                          m.fragment_count == 0 ? whole : part, m.accumulated});
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.accumulated > b.accumulated; });

    struct Building {
        TransportPacket packet;
        std::size_t size = transport_header_bytes;
        std::vector<SentRef> refs;
    };
    std::vector<Building> building;
    for (const Candidate& cand : candidates) {
        Channel& c = channels_[cand.channel];
        OutMessage& m = c.outgoing.at(cand.sequence);
        if (cand.fragment != whole) {
            Building b;
            b.packet.header.type = TransportPacketType::Fragment;
            WireFragment f;
            f.channel = cand.channel;
            f.message_id = m.id;
            f.index = cand.fragment;
            f.count = m.fragment_count;
            const std::size_t begin = static_cast<std::size_t>(cand.fragment) * fragment_size_;
            const std::size_t end = std::min(begin + fragment_size_, m.body.size());
            f.bytes.assign(m.body.begin() + static_cast<std::ptrdiff_t>(begin),
                           m.body.begin() + static_cast<std::ptrdiff_t>(end));
            b.size += varint_size(f.channel) + 2 + varint_size(f.index) + varint_size(f.count) +
                      (f.index == 0 ? 1 : 0) + varint_size(f.bytes.size()) + f.bytes.size();
            b.packet.fragment = std::move(f);
            b.refs.push_back({cand.channel, cand.sequence, cand.fragment});
            building.push_back(std::move(b));
        } else {
            const bool with_id = carries_id(c.settings.mode);
            const std::size_t message_size = wire_message_size(with_id, m.body.size());
            bool placed = false;
            for (Building& b : building) {
                MessageGroup* group = nullptr;
                for (MessageGroup& g : b.packet.groups)
                    if (g.channel == cand.channel && g.messages.size() < 255) group = &g;
                const std::size_t cost = message_size + (group ? 0 : varint_size(cand.channel) + 1);
                if (b.size + cost > config_.packet_size_limit) continue;
                if (!group) group = &b.packet.groups.emplace_back(MessageGroup{cand.channel, {}});
                group->messages.push_back(
                    {with_id ? std::optional<std::uint16_t>(m.id) : std::nullopt, m.body});
                b.size += cost;
                b.refs.push_back({cand.channel, cand.sequence, whole});
                placed = true;
                break;
            }
            if (!placed) {
                Building b;
                b.packet.groups.push_back(
                    {cand.channel, {{with_id ? std::optional<std::uint16_t>(m.id) : std::nullopt, m.body}}});
                b.size += varint_size(cand.channel) + 1 + message_size;
                b.refs.push_back({cand.channel, cand.sequence, whole});
                building.push_back(std::move(b));
            }
        }
        m.last_sent[cand.fragment == whole ? 0 : cand.fragment] = now;
        m.accumulated = 0.0f;
    }
    // Unreliable messages leave once; drop them as soon as every part has been packed.
    for (Channel& c : channels_) {
        if (c.settings.reliable()) continue;
        std::erase_if(c.outgoing, [](const auto& entry) {
            const auto& sent = entry.second.last_sent;
            return std::all_of(sent.begin(), sent.end(), [](const auto& t) { return t.has_value(); });
        });
    }
    if (building.empty() && ack_due_) {
        Building b;
        b.packet.header.type = TransportPacketType::AcksOnly;
        building.push_back(std::move(b));
    }

    std::vector<Bytes> out;
    out.reserve(building.size());
    for (Building& b : building) {
        TransportHeader& h = b.packet.header;
        h.packet_id = next_packet_id_++;
        h.last_received = latest_received_.value_or(no_packet_received);
        h.ack_bits = received_bits_;
        h.tick = tick;
        // Acknowledgements older than 1024 packets are not waited for; their messages are sent again.
        sent_.erase(static_cast<std::uint16_t>(h.packet_id - 1024));
        sent_[h.packet_id] = SentPacket{now, std::move(b.refs), false};
        out.push_back(write_transport_packet(b.packet));
    }
    if (!out.empty()) ack_due_ = false;
    return out;
}

void Transport::on_ack(Instant now, std::uint16_t packet_id) {
    auto it = sent_.find(packet_id);
    if (it == sent_.end() || it->second.acked) return;
    SentPacket& p = it->second;
    p.acked = true;
    const Duration sample = now - p.at;
    if (!rtt_measured_) {
        rtt_ = sample;
        rtt_measured_ = true;
    } else {
        rtt_ += (sample - rtt_) / 10;
    }
    for (const SentRef& ref : p.refs) {
        Channel& c = channels_[ref.channel];
        if (!c.settings.reliable()) continue;
        auto m = c.outgoing.find(ref.sequence);
        if (m == c.outgoing.end()) continue;
        const std::uint32_t part = ref.fragment == whole ? 0 : ref.fragment;
        if (!m->second.acked[part]) {
            m->second.acked[part] = 1;
            if (--m->second.remaining == 0) c.outgoing.erase(m);
        }
    }
}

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

bool Transport::receive_packet(Instant now, ByteSpan bytes) {
    TransportLimits limits;
    limits.channel_count = static_cast<std::uint16_t>(channels_.size());
    limits.max_fragments =
        static_cast<std::uint32_t>(config_.max_message_bytes / std::max<std::size_t>(fragment_size_, 1) + 1);
    auto parsed = read_transport_packet(bytes, limits);
    if (!parsed) return false;
    TransportPacket& p = *parsed;
    // A fragment of a reliable channel that finds no room is refused with its whole packet, unacknowledged,
    // so the sender sends it again; dropping it after an acknowledgement would lose it for good.
    if (p.fragment && !fragment_has_room(*p.fragment)) return false;
    const bool newest = !latest_received_ || wrapping_diff(p.header.packet_id, *latest_received_) > 0;
    record_received(p.header.packet_id);
    if (p.header.type != TransportPacketType::AcksOnly) ack_due_ = true;
    // A late packet does not take the peer's tick back.
    if (newest) peer_tick_ = p.header.tick;
    on_ack(now, p.header.last_received);
    for (int k = 0; k < 32; ++k)
        if (p.header.ack_bits & (1u << k))
            on_ack(now, static_cast<std::uint16_t>(p.header.last_received - 1 - k));
    if (p.fragment) accept_fragment(std::move(*p.fragment));
    for (MessageGroup& g : p.groups)
        for (WireMessage& m : g.messages) accept(g.channel, m.id, std::move(m.body));
    return true;
}

void Transport::accept(std::uint16_t channel, std::optional<std::uint16_t> id, Bytes body) {
    Channel& c = channels_[channel];
    if (carries_id(c.settings.mode) && !id) return;
    auto deliver = [&](Bytes b) {
        if (c.delivered.size() < config_.max_received_messages) c.delivered.push_back(std::move(b));
    };
    switch (c.settings.mode) {
        case ChannelMode::UnorderedUnreliable:
            deliver(std::move(body));
            break;
        case ChannelMode::SequencedUnreliable:
            if (c.newest && wrapping_diff(*id, *c.newest) <= 0) return;
            c.newest = id;
            deliver(std::move(body));
            break;
        case ChannelMode::UnorderedReliable:
            if (c.seen[*id]) return;
            c.seen[*id] = 1;
            // Forget the id half the number space ahead, so that it is new when the sender gets there.
            c.seen[static_cast<std::uint16_t>(*id + 32768)] = 0;
            deliver(std::move(body));
            break;
        case ChannelMode::OrderedReliable: {
            const int d = wrapping_diff(*id, c.expected);
            if (d < 0 || static_cast<std::size_t>(d) >= config_.max_unacked_messages) return;
            c.held.emplace(*id, std::move(body));
            for (auto it = c.held.find(c.expected); it != c.held.end(); it = c.held.find(c.expected)) {
                deliver(std::move(it->second));
                c.held.erase(it);
                ++c.expected;
            }
            break;
        }
    }
}

bool Transport::already_delivered(const Channel& c, std::uint16_t id) const {
    if (c.settings.mode == ChannelMode::OrderedReliable)
        return wrapping_diff(id, c.expected) < 0 || c.held.contains(id);
    if (c.settings.mode == ChannelMode::UnorderedReliable) return c.seen[id] != 0;
    return false;
}

bool Transport::fragment_has_room(const WireFragment& f) const {
    const Channel& c = channels_[f.channel];
    if (!c.settings.reliable() || already_delivered(c, f.message_id) || c.reassembly.contains(f.message_id))
        return true;
    return c.reassembly.size() < config_.max_reassemblies;
}

void Transport::accept_fragment(WireFragment f) {
    Channel& c = channels_[f.channel];
    // Late copies of a message already put together must not start a reassembly that never completes.
    if (already_delivered(c, f.message_id)) return;
    if (f.bytes.size() > fragment_size_) return;
    auto it = c.reassembly.find(f.message_id);
    if (it == c.reassembly.end()) {
        if (c.reassembly.size() >= config_.max_reassemblies) {
            auto oldest = std::min_element(
                c.reassembly.begin(), c.reassembly.end(),
                [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
            c.reassembly.erase(oldest);
        }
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
    c.reassembly.erase(it);
    accept(f.channel, id, std::move(message));
}

std::optional<Bytes> Transport::receive(std::uint16_t channel) {
    if (channel >= channels_.size() || channels_[channel].delivered.empty()) return std::nullopt;
    Bytes b = std::move(channels_[channel].delivered.front());
    channels_[channel].delivered.pop_front();
    return b;
}

}  // namespace engine::net
