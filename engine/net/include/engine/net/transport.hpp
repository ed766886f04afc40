// One side of a transport connection: channels with their delivery guarantees, acknowledgements and
// round-trip time, priorities, fragmentation and bounded reassembly. Packets go in and out as bytes; the
// caller moves them through the secure connection.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/net/time.hpp"
#include "engine/net/transport_packet.hpp"

namespace engine::net {

enum class ChannelMode : std::uint8_t {
    UnorderedUnreliable,
    // Unreliable, but a message older than the newest one received is dropped.
    SequencedUnreliable,
    UnorderedReliable,
    OrderedReliable,
};

struct ChannelSettings {
    ChannelMode mode = ChannelMode::UnorderedUnreliable;
    Duration min_resend_delay{0};
    float resend_factor = 1.5f;
    // Zero: the channel takes part in every send pass.
    Duration send_interval{0};
    float priority = 1.0f;

    bool reliable() const {
        return mode == ChannelMode::UnorderedReliable || mode == ChannelMode::OrderedReliable;
    }
    friend bool operator==(const ChannelSettings&, const ChannelSettings&) = default;
};

struct TransportConfig {
    std::size_t packet_size_limit = 1200;
    // Round-trip time assumed until the first acknowledgement measures one.
    Duration initial_rtt = std::chrono::milliseconds(100);
    // Largest message accepted for sending and for reassembly.
    std::size_t max_message_bytes = 1 << 20;
    // The window of a channel that numbers its messages, in message ids and the same on both sides:
    // send() refuses a message this many ids ahead of the oldest unacknowledged one, and a reliable
    // receiver keeps ids up to this far ahead of the next one it owes the game. Clamped to 1..32768 so
    // that ids compared with wrapping arithmetic are never mistaken for one another.
    std::size_t max_unacked_messages = 4096;
    // Partly received fragmented messages kept per channel, by count and by the room their fragment
    // counts claim (one message always fits). An unreliable channel gives up its oldest; a reliable
    // one refuses the fragment's packet unacknowledged, and its sender starts no more fragmented
    // messages than the same bounds allow until earlier ones are acknowledged whole.
    std::size_t max_reassemblies = 256;
    std::size_t max_reassembly_bytes = 8 << 20;
    // Messages of an unordered channel waiting for the game. Beyond this an unreliable channel drops and
    // a reliable one refuses the packet unacknowledged; an ordered channel is bounded by its window.
    std::size_t max_received_messages = 4096;
    // Packets one pass builds at most. Beyond it, packets are paced so that no more than 32 leave within
    // the span over which jitter can reorder them plus one pass: the peer's acknowledgement header covers
    // its newest packet and the 32 before it, and the peer answers every pass that brought content.
    std::size_t max_packets_per_pass = 32;
};

// What a transport has done so far, for soaks and diagnostics.
struct TransportStats {
    std::uint64_t packets = 0;
    // Packets that carried at least one message or fragment sent for the first time.
    std::uint64_t packets_with_new_data = 0;
    // Packets that carried only messages or fragments sent before.
    std::uint64_t packets_resent = 0;
    std::uint64_t acks_only = 0;
    // Reliable messages the peer has acknowledged whole, and their bytes.
    std::uint64_t acknowledged_messages = 0;
    std::uint64_t acknowledged_bytes = 0;
    // Received packets refused unacknowledged because a reliable message in them could not be kept.
    std::uint64_t refused = 0;
    // Received packets that could not be read, dropped whole.
    std::uint64_t malformed = 0;
};

class Transport {
  public:
    Transport(std::vector<ChannelSettings> channels, TransportConfig config = {});

    // Queues one message; false when the channel is unknown, the message empty or too large, or the
    // channel's window is full (the oldest unacknowledged message is a whole window behind).
    bool send(std::uint16_t channel, Bytes message, float priority = 1.0f);
    // Packs what is due now into at most max_packets_per_pass packets of at most the size limit (an
    // acknowledgement-only packet when something must be acknowledged and nothing else is due). What
    // does not fit keeps its accumulated priority and leads the next pass.
    std::vector<Bytes> build_packets(Instant now, std::uint32_t tick);
    // Takes one received packet. False when it is malformed (dropped whole) or when a reliable message
    // in it cannot be kept now; such a packet is not acknowledged, so the peer sends it again later.
    bool receive_packet(Instant now, ByteSpan bytes);
    std::optional<Bytes> receive(std::uint16_t channel);

    Duration rtt() const { return rtt_; }
    Duration rtt_deviation() const { return rtt_deviation_; }
    // The tick in the newest packet received from the peer.
    std::optional<std::uint32_t> peer_tick() const { return peer_tick_; }
    std::size_t channel_count() const { return channels_.size(); }
    std::size_t fragment_size() const { return fragment_size_; }
    std::size_t unacked(std::uint16_t channel) const;
    const TransportStats& stats() const { return stats_; }
    // Bytes of message data this side holds: waiting to be acknowledged, reassembled, or kept for the game.
    std::size_t held_bytes() const;

  private:
    // A message a pass may send from, ranked by its accumulated priority.
    struct Candidate {
        float accumulated;
        std::uint16_t channel;
        std::uint64_t sequence;
    };
    struct OutMessage {
        std::uint16_t id = 0;
        Bytes body;
        float priority = 1.0f;
        // Its accumulated priority is priority × channel priority × the channel's passes since this one.
        std::uint64_t queued_pass = 0;
        std::uint64_t candidate_pass = UINT64_MAX;
        std::uint32_t fragment_count = 0;  // 0: sent whole
        std::uint32_t next_unsent = 0;     // parts below it have been sent at least once
        std::vector<std::uint8_t> acked;   // per fragment (or one entry)
        std::vector<std::optional<Instant>> last_sent;
        std::size_t remaining = 0;
        bool started = false;  // a fragment has been sent: it holds a reassembly at the peer
    };
    // A channel's messages not yet acknowledged (unreliable ones: not yet sent), by sequence. Sequences
    // are handed out one after another and the window bounds their spread, so the messages sit in a
    // ring from the oldest one held on: finding one costs the same however many wait.
    class Outgoing {
      public:
        OutMessage* find(std::uint64_t sequence) {
            if (sequence < base_ || sequence - base_ >= slots_.size()) return nullptr;
            auto& slot = slots_[sequence - base_];
            return slot ? &*slot : nullptr;
        }
        const OutMessage* find(std::uint64_t sequence) const {
            return const_cast<Outgoing*>(this)->find(sequence);
        }
        // `sequence` follows every sequence added before.
        void add(std::uint64_t sequence, OutMessage message) {
            if (slots_.empty()) base_ = sequence;
            slots_.resize(sequence - base_);
            slots_.emplace_back(std::move(message));
            ++live_;
        }
        void erase(std::uint64_t sequence) {
            if (sequence < base_ || sequence - base_ >= slots_.size() || !slots_[sequence - base_]) return;
            slots_[sequence - base_].reset();
            --live_;
            while (!slots_.empty() && !slots_.front()) {
                slots_.pop_front();
                ++base_;
            }
        }
        std::size_t size() const { return live_; }
        bool empty() const { return live_ == 0; }
        // The oldest sequence held; only when not empty.
        std::uint64_t oldest() const { return base_; }
        template <class F>
        void for_each(F&& f) const {
            for (const auto& slot : slots_)
                if (slot) f(*slot);
        }

      private:
        std::deque<std::optional<OutMessage>> slots_;
        std::uint64_t base_ = 0;
        std::size_t live_ = 0;
    };
    // A sent part of a reliable message, waiting for its resend delay.
    struct PartTimer {
        std::uint64_t sequence;
        std::uint32_t part;
        Instant sent_at;
    };
    struct Reassembly {
        std::uint32_t count = 0;
        std::uint32_t received = 0;
        std::vector<Bytes> fragments;
        std::uint64_t order = 0;
    };
    struct Channel {
        ChannelSettings settings;
        std::uint64_t next_sequence = 0;
        Outgoing outgoing;
        // What a pass looks at, so that its cost follows what it sends rather than what waits: messages
        // with parts never sent, sent parts in sending order, and parts whose resend delay has passed.
        std::uint64_t passes = 0;
        float max_priority = 0.0f;
        std::set<std::uint64_t> fresh;
        std::deque<PartTimer> timers;
        std::set<std::pair<std::uint64_t, std::uint32_t>> due;
        // Fragmented reliable messages started and not yet acknowledged whole, and the room they claim.
        std::size_t reassemblies_in_flight = 0;
        std::size_t reassembly_bytes_in_flight = 0;
        std::optional<Instant> last_pass;
        // Receiving side. Ordered: messages kept by id until the game takes the one at `expected`.
        // Unordered reliable: `expected` is the oldest id not yet delivered, `seen` marks ids ahead of it.
        std::uint16_t expected = 0;
        std::map<std::uint16_t, Bytes> held;
        std::vector<bool> seen;
        std::optional<std::uint16_t> newest;
        std::map<std::uint16_t, Reassembly> reassembly;
        std::size_t reassembly_bytes = 0;
        std::deque<Bytes> delivered;
    };
    struct SentRef {
        std::uint16_t channel;
        std::uint64_t sequence;
        std::uint32_t fragment;
    };
    struct SentPacket {
        Instant at{0};
        std::vector<SentRef> refs;
    };
    // A packet a pass is filling and the wire bytes it has taken so far.
    struct Building {
        TransportPacketRef packet;
        std::size_t size = transport_header_bytes;
        std::vector<SentRef> refs;
        bool new_data = false;
    };
    enum class Keep : std::uint8_t { New, Duplicate, Refused };
    // What a channel has offered to a pass so far: the wire bytes and the lowest accumulated priority.
    struct Offering {
        double gathered = 0.0;
        float lowest = std::numeric_limits<float>::max();
    };
    // The message a pass is packing parts of, and the pass's time and packet budget.
    struct PartSender {
        std::uint16_t channel_id;
        std::uint64_t sequence;
        Channel& channel;
        OutMessage& message;
        Instant now;
        std::size_t budget;
    };
    // Whether a part went into a packet; if not, whether the pass is full or only this message must wait
    // (the peer has no room for another reassembly).
    enum class Packed : std::uint8_t { Yes, BudgetSpent, Waiting };

    // The steps of a sending pass: the packets pacing allows, the candidates the channels offer (with
    // the parts whose resend delay has passed), packing them by priority, and writing the packets.
    std::size_t pass_budget(Instant now);
    void gather_candidates(Instant now, std::size_t budget);
    void select_resends(Channel& channel, Instant now);
    bool offer(std::uint16_t channel, std::uint64_t sequence, OutMessage& message, double room,
               Offering& so_far);
    void pack_candidates(Instant now, std::size_t budget);
    Packed pack_part(const PartSender& sender, std::uint32_t part);
    Packed pack_fragment(const PartSender& sender, std::uint32_t part, bool first_time);
    Packed pack_whole(const PartSender& sender, bool first_time);
    // Keeps a packet open for small messages to join, giving up the fullest one beyond the bound.
    void keep_open(std::size_t index);
    std::vector<Bytes> write_packets(Instant now, std::uint32_t tick);

    void on_ack(Instant now, std::uint16_t packet_id);
    void record_received(std::uint16_t packet_id);
    Keep keep(const Channel& channel, std::uint16_t id) const;
    bool packet_can_be_kept(const TransportPacket& packet) const;
    void accept(std::uint16_t channel, std::optional<std::uint16_t> id, Bytes body);
    void accept_fragment(WireFragment fragment);
    bool fragment_has_room(const WireFragment& fragment) const;
    bool already_delivered(const Channel& channel, std::uint16_t id) const;
    // Whether one more reassembly of fragment_count fragments fits beside count others claiming bytes.
    bool reassembly_fits(std::size_t count, std::size_t bytes, std::uint32_t fragment_count) const;

    std::vector<Channel> channels_;
    TransportConfig config_;
    std::size_t fragment_size_;
    std::uint16_t next_packet_id_ = 0;
    std::unordered_map<std::uint16_t, SentPacket> sent_;
    std::optional<std::uint16_t> latest_received_;
    std::uint32_t received_bits_ = 0;
    bool ack_due_ = false;
    Duration rtt_;
    bool rtt_measured_ = false;
    // Mean deviation of the round-trip samples: how far jitter can reorder our packets at the peer.
    Duration rtt_deviation_;
    // Pacing: packets this side may still send now, refilled with time; the spacing of passes.
    double pacing_tokens_;
    std::optional<Instant> last_build_;
    Duration pass_interval_{16'666'667};
    std::optional<std::uint32_t> peer_tick_;
    std::uint64_t reassembly_order_ = 0;
    TransportStats stats_;
    // A pass's working lists, kept between passes for their storage only.
    std::vector<Candidate> candidates_;
    std::vector<Building> building_;
    std::vector<std::size_t> open_;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> sent_unreliable_;
};

}  // namespace engine::net
