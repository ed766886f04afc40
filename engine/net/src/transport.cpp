// The sending half of a transport: the window that send() keeps, what each pass finds due, how it is
// packed within the pass's packet budget, and what the peer's acknowledgements settle.
#include "engine/net/transport.hpp"

#include <algorithm>

#include "engine/net/varint.hpp"

namespace engine::net {
namespace {

constexpr std::uint32_t whole = UINT32_MAX;
// Sent packets are remembered for half the id space: every acknowledgement that can still arrive finds
// its packet, and no id is confused with an older packet of the same number.
constexpr std::uint16_t sent_memory = 32768;
// Packets of a pass that small messages may still join; a bounded list keeps packing linear.
constexpr std::size_t open_packets = 8;
// Packet ids an acknowledgement header covers before its newest one.
constexpr double ack_span = 32.0;
// Round-trip samples spread over about twice the one-way jitter, and their mean deviation is about a
// sixth of that spread for uniform jitter: three deviations estimate how far packets can overtake.
constexpr double reorder_deviations = 3.0;

bool carries_id(ChannelMode mode) { return mode != ChannelMode::UnorderedUnreliable; }

// Heap order of the pass's candidates: the highest accumulated priority first, ties by channel, then by
// sending order.
constexpr auto goes_later = [](const auto& a, const auto& b) {
    if (a.accumulated != b.accumulated) return a.accumulated < b.accumulated;
    if (a.channel != b.channel) return a.channel > b.channel;
    return a.sequence > b.sequence;
};

}  // namespace

Transport::Transport(std::vector<ChannelSettings> channels, TransportConfig config)
    : config_(config),
      fragment_size_(fragment_size_for(config.packet_size_limit)),
      rtt_(config.initial_rtt),
      rtt_deviation_(config.initial_rtt / 2),
      pacing_tokens_(static_cast<double>(std::max<std::size_t>(config.max_packets_per_pass, 1))) {
    config_.max_unacked_messages = std::clamp<std::size_t>(config_.max_unacked_messages, 1, 32768);
    config_.max_packets_per_pass = std::max<std::size_t>(config_.max_packets_per_pass, 1);
    channels_.resize(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels_[i].settings = channels[i];
        if (channels[i].mode == ChannelMode::UnorderedReliable) channels_[i].seen.assign(65536, false);
    }
}

std::size_t Transport::unacked(std::uint16_t channel) const {
    return channel < channels_.size() ? channels_[channel].outgoing.size() : 0;
}

bool Transport::send(std::uint16_t channel, Bytes message, float priority) {
    if (channel >= channels_.size() || message.empty() || message.size() > config_.max_message_bytes)
        return false;
    Channel& c = channels_[channel];
    // The window is a distance in ids, as the receiver counts it, not a count of waiting messages: a
    // message stuck at the front holds every later id back.
    const std::uint64_t oldest = c.outgoing.empty() ? c.next_sequence : c.outgoing.oldest();
    if (c.next_sequence - oldest >= config_.max_unacked_messages) return false;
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
    m.queued_pass = c.passes;
    c.max_priority = std::max(c.max_priority, priority);
    c.outgoing.add(sequence, std::move(m));
    c.fresh.insert(sequence);
    return true;
}

std::vector<Bytes> Transport::build_packets(Instant now, std::uint32_t tick) {
    const std::size_t budget = pass_budget(now);
    gather_candidates(now, budget);
    pack_candidates(now, budget);
    // Acknowledgements are never held back; their ids count against the pacing all the same, but a packet
    // that went out of tokens only for its acknowledgements leaves no debt behind. Debt piled up by a peer
    // that keeps sending would otherwise outlast it: refilled at the pace of a stretched round-trip
    // estimate, it could keep this side's waiting messages off the wire for minutes after the peer falls
    // silent.
    if (building_.empty() && ack_due_)
        building_.emplace_back().packet.header.type = TransportPacketType::AcksOnly;
    pacing_tokens_ = std::max(pacing_tokens_ - static_cast<double>(building_.size()), 0.0);
    std::vector<Bytes> out = write_packets(now, tick);
    for (const auto& [channel, sequence] : sent_unreliable_) channels_[channel].outgoing.erase(sequence);
    if (!out.empty()) ack_due_ = false;
    return out;
}

std::size_t Transport::pass_budget(Instant now) {
    // Pacing: refill at ack_span packets per reorder span plus one pass, never above one pass's budget.
    if (last_build_ && now > *last_build_) {
        const Duration since = std::min<Duration>(now - *last_build_, std::chrono::milliseconds(250));
        pass_interval_ += (since - pass_interval_) / 8;
        const double span = reorder_deviations * std::chrono::duration<double>(rtt_deviation_).count() +
                            std::chrono::duration<double>(pass_interval_).count();
        pacing_tokens_ += ack_span * std::chrono::duration<double>(since).count() / std::max(span, 1e-6);
    }
    last_build_ = now;
    pacing_tokens_ = std::min(pacing_tokens_, static_cast<double>(config_.max_packets_per_pass));
    const std::size_t budget = pacing_tokens_ < 1.0 ? 0
                                                    : std::min(config_.max_packets_per_pass,
                                                               static_cast<std::size_t>(pacing_tokens_));
    // A packet that must go for its acknowledgements may as well carry what waits: otherwise a peer
    // sending every pass keeps an out-of-tokens side on acks-only packets, whose cost never lets content
    // through and which, never acknowledged, bring no round-trip samples to end the drought.
    return budget == 0 && ack_due_ ? 1 : budget;
}

void Transport::gather_candidates(Instant now, std::size_t budget) {
    // What is due: parts never sent, and reliable parts whose resend delay has passed. Each channel offers
    // its candidates oldest first and stops once what it offered fills the pass and nothing later can
    // outrank it (later messages have waited fewer passes).
    // The pass's working lists keep their storage from pass to pass: most passes send little or nothing.
    candidates_.clear();
    if (budget == 0) return;
    const double room = static_cast<double>(budget) * static_cast<double>(config_.packet_size_limit);
    for (std::size_t ci = 0; ci < channels_.size(); ++ci) {
        Channel& c = channels_[ci];
        if (c.settings.send_interval.count() > 0 && c.last_pass &&
            now - *c.last_pass < c.settings.send_interval)
            continue;
        c.last_pass = now;
        ++c.passes;
        select_resends(c, now);
        const auto channel = static_cast<std::uint16_t>(ci);
        Offering resends;
        for (auto it = c.due.begin(); it != c.due.end();) {
            const std::uint64_t sequence = it->first;
            const auto next = c.due.lower_bound({sequence + 1, 0});
            OutMessage* m = c.outgoing.find(sequence);
            if (!m) {
                it = c.due.erase(it, next);
                continue;
            }
            if (!offer(channel, sequence, *m, room, resends)) break;
            it = next;
        }
        Offering fresh;
        for (std::uint64_t sequence : c.fresh)
            if (!offer(channel, sequence, *c.outgoing.find(sequence), room, fresh)) break;
    }
    std::make_heap(candidates_.begin(), candidates_.end(), goes_later);
}

void Transport::select_resends(Channel& c, Instant now) {
    const Duration by_rtt(
        static_cast<std::int64_t>(static_cast<double>(rtt_.count()) * c.settings.resend_factor));
    const Duration resend_after = std::max(c.settings.min_resend_delay, by_rtt);
    // Timers run in sending order; one whose part was acknowledged or sent again since is stale.
    while (!c.timers.empty() && now - c.timers.front().sent_at > resend_after) {
        const PartTimer t = c.timers.front();
        c.timers.pop_front();
        const OutMessage* m = c.outgoing.find(t.sequence);
        if (m && !m->acked[t.part] && m->last_sent[t.part] == t.sent_at) c.due.emplace(t.sequence, t.part);
    }
}

bool Transport::offer(std::uint16_t channel, std::uint64_t sequence, OutMessage& m, double room,
                      Offering& so_far) {
    Channel& c = channels_[channel];
    const auto waited = static_cast<float>(c.passes - m.queued_pass);
    const float accumulated = m.priority * c.settings.priority * waited;
    const float bound = c.max_priority * c.settings.priority * waited;
    if (so_far.gathered >= room && bound <= so_far.lowest) return false;
    if (m.candidate_pass != c.passes) {
        m.candidate_pass = c.passes;
        candidates_.push_back({accumulated, channel, sequence});
    }
    so_far.gathered += m.fragment_count ? static_cast<double>(config_.packet_size_limit)
                                        : static_cast<double>(wire_message_size(true, m.body.size()));
    so_far.lowest = std::min(so_far.lowest, accumulated);
    return true;
}

void Transport::pack_candidates(Instant now, std::size_t budget) {
    building_.clear();
    sent_unreliable_.clear();
    open_.clear();
    while (!candidates_.empty()) {
        std::pop_heap(candidates_.begin(), candidates_.end(), goes_later);
        const Candidate cand = candidates_.back();
        candidates_.pop_back();
        Channel& c = channels_[cand.channel];
        OutMessage& m = *c.outgoing.find(cand.sequence);
        const PartSender send_part{cand.channel, cand.sequence, c, m, now, budget};
        Packed packed = Packed::Yes;
        // Resends first, then parts never sent, in fragment order.
        for (auto it = c.due.lower_bound({cand.sequence, 0});
             it != c.due.end() && it->first == cand.sequence;) {
            if (!m.acked[it->second]) packed = pack_part(send_part, it->second);
            if (packed != Packed::Yes) break;
            it = c.due.erase(it);
        }
        const auto parts = static_cast<std::uint32_t>(m.acked.size());
        while (packed == Packed::Yes && m.next_unsent < parts) {
            packed = pack_part(send_part, m.next_unsent);
            if (packed == Packed::Yes) ++m.next_unsent;
        }
        if (m.next_unsent == parts) c.fresh.erase(cand.sequence);
        // A message keeps what it accumulated until it is acknowledged: one that had to wait leads the
        // next pass, and a resend goes ahead of younger messages instead of queueing behind a backlog
        // while it holds the channel's window.
        // An unreliable message goes once its packets are written, which refer to its bytes.
        if (!c.settings.reliable() && m.next_unsent == parts)
            sent_unreliable_.push_back({cand.channel, cand.sequence});
        if (packed == Packed::BudgetSpent) break;
    }
}

Transport::Packed Transport::pack_part(const PartSender& s, std::uint32_t part) {
    const bool first_time = !s.message.last_sent[part];
    const Packed packed =
        s.message.fragment_count != 0 ? pack_fragment(s, part, first_time) : pack_whole(s, first_time);
    if (packed != Packed::Yes) return packed;
    s.message.last_sent[part] = s.now;
    if (s.channel.settings.reliable()) s.channel.timers.push_back({s.sequence, part, s.now});
    return Packed::Yes;
}

Transport::Packed Transport::pack_fragment(const PartSender& s, std::uint32_t part, bool first_time) {
    OutMessage& m = s.message;
    if (building_.size() == s.budget) return Packed::BudgetSpent;
    if (s.channel.settings.reliable() && !m.started) {
        // The peer keeps only so many partly received messages; more would be refused.
        if (!reassembly_fits(s.channel.reassemblies_in_flight, s.channel.reassembly_bytes_in_flight,
                             m.fragment_count))
            return Packed::Waiting;
        m.started = true;
        ++s.channel.reassemblies_in_flight;
        s.channel.reassembly_bytes_in_flight += m.fragment_count * fragment_size_;
    }
    Building& b = building_.emplace_back();
    b.packet.header.type = TransportPacketType::Fragment;
    WireFragmentRef& f = b.packet.fragment.emplace();
    f.channel = s.channel_id;
    f.message_id = m.id;
    f.index = part;
    f.count = m.fragment_count;
    const std::size_t begin = static_cast<std::size_t>(part) * fragment_size_;
    const std::size_t end = std::min(begin + fragment_size_, m.body.size());
    f.bytes = ByteSpan(m.body).subspan(begin, end - begin);
    b.size += fragment_wire_size(f);
    b.refs.push_back({s.channel_id, s.sequence, part});
    b.new_data = first_time;
    // Only the last fragment of a message leaves room for messages to follow.
    if (part + 1 == m.fragment_count) keep_open(building_.size() - 1);
    return Packed::Yes;
}

Transport::Packed Transport::pack_whole(const PartSender& s, bool first_time) {
    const bool with_id = carries_id(s.channel.settings.mode);
    const std::size_t message_size = wire_message_size(with_id, s.message.body.size());
    Building* target = nullptr;
    MessageGroupRef* group = nullptr;
    // The first open packet with room, joining the last group of the channel that has room for one more.
    for (std::size_t index : open_) {
        Building& b = building_[index];
        MessageGroupRef* g = nullptr;
        for (MessageGroupRef& existing : b.packet.groups)
            if (existing.channel == s.channel_id && existing.messages.size() < 255) g = &existing;
        const std::size_t cost = message_size + (g ? 0 : varint_size(s.channel_id) + 1);
        if (b.size + cost <= config_.packet_size_limit) {
            target = &b;
            group = g;
            break;
        }
    }
    if (!target) {
        if (building_.size() == s.budget) return Packed::BudgetSpent;
        target = &building_.emplace_back();
        keep_open(building_.size() - 1);
    }
    if (!group) {
        group = &target->packet.groups.emplace_back(MessageGroupRef{s.channel_id, {}});
        target->size += varint_size(s.channel_id) + 1;
    }
    group->messages.push_back(
        {with_id ? std::optional<std::uint16_t>(s.message.id) : std::nullopt, ByteSpan(s.message.body)});
    target->size += message_size;
    if (s.channel.settings.reliable()) target->refs.push_back({s.channel_id, s.sequence, whole});
    target->new_data = target->new_data || first_time;
    return Packed::Yes;
}

void Transport::keep_open(std::size_t index) {
    if (open_.size() == open_packets) {
        // The fullest open packet has the least chance of taking another message.
        auto fullest = std::max_element(open_.begin(), open_.end(), [&](std::size_t a, std::size_t b) {
            return building_[a].size < building_[b].size;
        });
        *fullest = index;
    } else {
        open_.push_back(index);
    }
}

std::vector<Bytes> Transport::write_packets(Instant now, std::uint32_t tick) {
    std::vector<Bytes> out;
    out.reserve(building_.size());
    for (Building& b : building_) {
        TransportHeader& h = b.packet.header;
        h.packet_id = next_packet_id_++;
        h.last_received = latest_received_.value_or(no_packet_received);
        h.ack_bits = received_bits_;
        h.tick = tick;
        sent_.erase(static_cast<std::uint16_t>(h.packet_id - sent_memory));
        ++stats_.packets;
        if (h.type == TransportPacketType::AcksOnly) {
            ++stats_.acks_only;
        } else {
            ++(b.new_data ? stats_.packets_with_new_data : stats_.packets_resent);
            sent_.insert_or_assign(h.packet_id, SentPacket{now, std::move(b.refs)});
        }
        out.push_back(write_transport_packet(b.packet));
    }
    return out;
}

bool Transport::reassembly_fits(std::size_t count, std::size_t bytes, std::uint32_t fragment_count) const {
    return count < config_.max_reassemblies &&
           (count == 0 || bytes + fragment_count * fragment_size_ <= config_.max_reassembly_bytes);
}

std::size_t Transport::held_bytes() const {
    std::size_t total = 0;
    for (const Channel& c : channels_) {
        c.outgoing.for_each([&](const OutMessage& m) { total += m.body.size(); });
        for (const auto& [id, body] : c.held) total += body.size();
        for (const Bytes& body : c.delivered) total += body.size();
        for (const auto& [id, r] : c.reassembly)
            for (const Bytes& part : r.fragments) total += part.size();
    }
    return total;
}

void Transport::on_ack(Instant now, std::uint16_t packet_id) {
    auto it = sent_.find(packet_id);
    if (it == sent_.end()) return;
    const SentPacket p = std::move(it->second);
    sent_.erase(it);
    const Duration sample = now - p.at;
    if (!rtt_measured_) {
        rtt_ = sample;
        rtt_deviation_ = sample / 2;
        rtt_measured_ = true;
    } else {
        rtt_deviation_ += (abs(sample - rtt_) - rtt_deviation_) / 4;
        rtt_ += (sample - rtt_) / 10;
    }
    for (const SentRef& ref : p.refs) {
        Channel& c = channels_[ref.channel];
        OutMessage* m = c.outgoing.find(ref.sequence);
        if (!m) continue;
        const std::uint32_t part = ref.fragment == whole ? 0 : ref.fragment;
        if (!m->acked[part]) {
            m->acked[part] = 1;
            if (--m->remaining == 0) {
                ++stats_.acknowledged_messages;
                stats_.acknowledged_bytes += m->body.size();
                if (m->started) {
                    --c.reassemblies_in_flight;
                    c.reassembly_bytes_in_flight -= m->fragment_count * fragment_size_;
                }
                c.outgoing.erase(ref.sequence);
            }
        }
    }
}

}  // namespace engine::net
