// Which of the game's replicated components a disagreement with the server rolls back: each predicted
// one, on a fully equipped character of the predicting tick, and none of the seven others.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/prediction.hpp"
#include "sim_harness/headless.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/protocol.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace {

namespace wd = zandrel_world_data;
constexpr engine::Duration tick{16'666'667};

// A value the component's codec accepts that differs from `value`: one low bit flipped somewhere.
engine::ErasedValue neighbour(const engine::ComponentFns& fns, const void* value) {
    std::vector<std::uint8_t> bytes;
    fns.encode(value, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<std::uint8_t> changed = bytes;
        changed[i] ^= 1u;
        std::size_t offset = 0;
        auto decoded = fns.decode(changed, offset);
        if (decoded && offset == changed.size() && !fns.equal(decoded->data(), value)) return *decoded;
    }
    return {};
}

TEST(PredictedComponents, EachOfTheTwentyNineRollsBackAndTheSevenOthersNever) {
    auto made = sim_harness::HeadlessSim::create(sim_harness::Form::Predicting);
    ASSERT_TRUE(made) << made.error().text;
    sim_harness::HeadlessSim& sim = **made;
    zandrel_network::configure_client(sim.app(), tick, 2 * tick);
    engine::World& w = sim.world();
    w.resource<engine::net::InputTimelineSync>()->synced = true;
    const auto functions = w.resource<engine::net::NetProtocol>()->replication;

    int predicted = 0;
    // NOLINTNEXTLINE(bugprone-too-small-loop-variable): the protocol's ids are 16 bits
    for (std::uint16_t f = 1; f < functions.size(); ++f) {
        const engine::net::ReplicationFunction& fn = functions[f];
        SCOPED_TRACE(fn.type_name);
        // The first character that carries the component (abilities differ between characters).
        engine::Entity e = engine::Entity::null();
        for (const char* character : {"zafire", "mage", "sorcerer", "hammerer"}) {
            sim_harness::CharacterSpawn spawn{
                character, f, 1, 0, sim_harness::OverworldPlacement{{1150.5f, 650.5f}}, false};
            if (fn.type_name.find("ArenaInstance") != std::string::npos)
                spawn.placement = sim_harness::ArenaPlacement{0, 50, 50, std::nullopt};
            auto spawned = sim.spawn_character(spawn);
            ASSERT_TRUE(spawned) << spawned.error().text;
            w.insert(*spawned, wd::subworld::Ankh{3});
            w.insert(*spawned, wd::portal::Portal{});
            if (fn.fns->get(w, *spawned)) {
                e = *spawned;
                break;
            }
            w.despawn(*spawned);
        }
        ASSERT_FALSE(e.is_null()) << "no character carries it";
        w.insert(e, engine::net::Predicted{});
        w.insert(e, engine::net::Controlled{});
        for (int i = 0; i < 3; ++i) sim.app().update_by(tick);

        const void* current = fn.fns->get(w, e);
        ASSERT_TRUE(current) << "the tick took it away";
        engine::ErasedValue confirmed = neighbour(*fn.fns, current);
        if (!confirmed) {
            // A marker has no value to differ in: the server has it where the prediction lost it.
            confirmed = fn.fns->clone(current);
            fn.fns->remove(w, e);
            for (int i = 0; i < 2; ++i) sim.app().update_by(tick);
        }
        const auto at = static_cast<std::uint32_t>(w.resource<engine::FixedTime>()->tick_count()) - 1;
        const std::uint64_t before = w.resource<engine::net::RollbackStats>()->rollbacks;
        if (fn.write) {
            fn.write(w, e, confirmed, at);
        } else {
            fn.fns->insert(w, e, confirmed.data());
        }
        w.insert(e, engine::net::ConfirmedTick{at});
        sim.app().update_by(tick);
        const bool rolled_back = w.resource<engine::net::RollbackStats>()->rollbacks != before;
        EXPECT_EQ(rolled_back, fn.predicted);
        predicted += fn.predicted ? 1 : 0;
        w.despawn(e);
    }
    EXPECT_EQ(predicted, 29);
}

}  // namespace
