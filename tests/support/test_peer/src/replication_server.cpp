// Building update and mutate messages per client, and settling acknowledgements.
#include "test_peer/replication_server.hpp"

#include <algorithm>

#include "engine/ecs/ecs.hpp"
#include "zandrel_world_data/identity.hpp"

namespace test_peer {

using engine::net::ReplicationMode;

// Each index is two bytes, low byte first: 0x34 0x12 becomes 0x1234. An empty acknowledgement is
// valid and gives an empty list.
engine::Result<std::vector<std::uint16_t>, std::string> decode_ack(engine::ByteSpan bytes) {
    if (bytes.size() % 2 != 0) return engine::Err(std::string("acknowledgement of odd length"));
    std::vector<std::uint16_t> out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        out.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// The role depends on who receives it, so the same entity is encoded differently for its owner and
// for the other clients.
std::uint8_t role_for(std::uint64_t owner, std::uint64_t client_id) {
    return owner == client_id ? engine::net::role_controlled : engine::net::role_interpolated;
}

// Compares the world with what this client is recorded as holding. Components that appear or
// vanish go into the update message, changed values into the mutate message. What goes into an
// update counts as held at once, while a mutation stays in flight until acknowledge() settles it.
// A function's position in `functions` is its id on the wire and its slot in entities_, so the
// list must keep its length and order between calls.
Snapshot ReplicationServer::build(const engine::World& world,
                                  std::span<const engine::net::ReplicationFunction> functions,
                                  std::uint32_t tick) {
    engine::net::UpdateMessage update{tick, {}, {}, {}, {}, {}};
    engine::net::MutateMessage mutate;
    std::vector<Sent> carried;
    engine::Bytes value;
    // Every live entity with at least one replicated component, by ascending index.
    const std::uint64_t* words = world.alive_words();
    for (std::size_t w = 0; w < world.alive_word_count(); ++w) {
        // Clearing the lowest set bit each round visits just the live entities. Bit 3 of word 1 is
        // entity index 67.
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
            const engine::Entity e =
                world.entity_at(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
            std::vector<Held>* held = nullptr;
            engine::Bytes change, mutation;
            std::vector<std::uint16_t> removed;
            for (std::size_t f = 0; f < functions.size(); ++f) {
                const engine::net::ReplicationFunction& fn = functions[f];
                value.clear();
                bool has = false;
                // Slot 0 does not encode a stored component: it carries this client's role, worked
                // out from the entity's PlayerOwner. An entity without an owner has no role.
                if (f == 0) {
                    if (const auto* owner = world.get<zandrel_world_data::identity::PlayerOwner>(e)) {
                        value.push_back(role_for(owner->value, client_id_));
                        has = true;
                    }
                } else if (const void* v = fn.fns->get(world, e)) {
                    fn.fns->encode(v, value);
                    has = true;
                }
                if (!held) {
                    auto it = entities_.find(e);
                    if (it == entities_.end()) {
                        // An entity gets an entry only once it has something to send, so entities
                        // without replicated components cost no memory here.
                        if (!has) continue;
                        it = entities_.emplace(e, std::vector<Held>(functions.size())).first;
                    }
                    held = &it->second;
                }
                Held& h = (*held)[f];
                if (!has) {
                    // A removal is reported once, because present is false from then on. If the
                    // component returns, it is sent whole as a new one.
                    if (h.present) removed.push_back(static_cast<std::uint16_t>(f));
                    h.present = false;
                    continue;
                }
                // A new component starts with acked and sent both equal to its value, so it causes
                // no mutation until it changes. An OnChange value is then sent again in every
                // build until it is acknowledged. The comparison with sent covers a value that
                // changes back: with 5 acknowledged and 6 sent, a return to 5 must still go out,
                // since the client may already show 6.
                if (!h.present) {
                    engine::net::append_component(change, static_cast<std::uint16_t>(f), value);
                    h = {true, value, tick, value};
                } else if (fn.mode == ReplicationMode::OnChange && (value != h.acked || value != h.sent)) {
                    engine::net::append_component(mutation, static_cast<std::uint16_t>(f), value);
                    carried.push_back({e, static_cast<std::uint16_t>(f), value});
                    h.sent = value;
                }
            }
            if (!removed.empty()) update.removals.push_back({e, std::move(removed)});
            if (!change.empty()) update.changes.push_back({e, std::move(change)});
            if (!mutation.empty()) mutate.mutations.push_back({e, std::move(mutation)});
        }
    }
    // Drops entities that died or lost their last replicated component. Erasing the entry means
    // that late acknowledgements for the entity are ignored, and that it is sent from scratch if
    // it qualifies again.
    for (auto it = entities_.begin(); it != entities_.end();) {
        const bool any =
            std::any_of(it->second.begin(), it->second.end(), [](const Held& h) { return h.present; });
        if (world.alive(it->first) && any) {
            ++it;
            continue;
        }
        update.despawns.push_back(it->first);
        it = entities_.erase(it);
    }
    Snapshot out;
    // This comes before the mutate message, which names the tick of the latest update sent,
    // possibly the one from this very build.
    if (!update.despawns.empty() || !update.removals.empty() || !update.changes.empty()) {
        out.update = engine::net::encode_update(update);
        last_update_tick_ = tick;
    }
    if (!mutate.mutations.empty() && last_update_tick_) {
        mutate.index = next_index_++;
        mutate.update_tick = *last_update_tick_;
        mutate.message_tick = tick;
        out.mutate = engine::net::encode_mutate(mutate);
        // At the limit the oldest message is forgotten and its acknowledgement will be ignored.
        // Its values are not lost: as long as they differ from acked, later builds send them
        // again.
        if (flight_order_.size() >= max_in_flight) {
            in_flight_.erase(flight_order_.front());
            flight_order_.erase(flight_order_.begin());
        }
        in_flight_[mutate.index] = {tick, std::move(carried)};
        flight_order_.push_back(mutate.index);
    }
    return out;
}

// Indices that are not in flight are skipped, which covers repeated acknowledgements and messages
// pushed out by the limit in build().
void ReplicationServer::acknowledge(std::span<const std::uint16_t> indices) {
    for (const std::uint16_t index : indices) {
        auto it = in_flight_.find(index);
        if (it == in_flight_.end()) continue;
        for (Sent& s : it->second.values) {
            auto e = entities_.find(s.entity);
            if (e == entities_.end()) continue;
            // Acknowledgements can arrive out of order. If the message of tick 12 is settled
            // first, that of tick 10 changes nothing. The same test protects a component removed
            // and added again at tick 20 from an acknowledgement of tick 15.
            Held& h = e->second[s.function];
            // A newer acknowledged value stays.
            if (h.present && engine::net::tick_difference(it->second.tick, h.acked_tick) > 0) {
                h.acked = std::move(s.value);
                h.acked_tick = it->second.tick;
            }
        }
        in_flight_.erase(it);
        // in_flight_ and flight_order_ must hold the same indices, so the find succeeds here and
        // the front of flight_order_ is a message that build() can still evict.
        flight_order_.erase(std::find(flight_order_.begin(), flight_order_.end(), index));
    }
}

// Counts the entries and the buffers of their values. Messages in flight and the map's own
// overhead are left out, so this is a lower bound.
std::size_t ReplicationServer::held_bytes() const {
    std::size_t total = 0;
    for (const auto& [e, held] : entities_) {
        total += sizeof(e) + held.capacity() * sizeof(Held);
        for (const Held& h : held) total += h.acked.capacity() + h.sent.capacity();
    }
    return total;
}

}  // namespace test_peer
