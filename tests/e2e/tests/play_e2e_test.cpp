// Playing against the peer: walking the Overworld tile by tile with prediction on, and a hammer strike in
// an arena lowering a bot's health on the client too.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "game.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_world_data/combat.hpp"

namespace e2e {
namespace {

using std::chrono::seconds;
namespace wd = zandrel_world_data;

bool ready(Game::Client& c) {
    return c.world().resource<engine::net::InputTimelineSync>()->synced && controlled(c).has_value();
}

void hold(Game::Client& c, const wd::input::PlayerInput& input) {
    c.world().insert_resource(zandrel_network::ClientPlayerInput{input});
}

int tile_x(engine::World& world, Entity e) {
    return static_cast<int>(std::floor(world.get<wd::movement::WorldPosition>(e)->x));
}
int tile_y(engine::World& world, Entity e) {
    return static_cast<int>(std::floor(world.get<wd::movement::WorldPosition>(e)->y));
}

TEST(Play, FiveTilesEastEndOnTheSameTileOnBothSides) {
    Game game;
    Game::Client* c = game.start_client(31, "hammerer");
    ASSERT_TRUE(c);
    add_predicting_tick(c->app);
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return ready(*c); }));
    game.run_for(seconds(1));
    const Entity mine = *controlled(*c);
    const Entity theirs = *game.peer().character_of(0);
    const int start = tile_x(c->world(), mine);
    ASSERT_EQ(start, tile_x(game.server_world(), theirs));

    wd::input::PlayerInput east;
    east.movement = {1.0f, 0.0f};
    hold(*c, east);
    // Let go as soon as the predicted character has reached the fifth tile; the server plays the same ticks.
    ASSERT_TRUE(game.run_until(seconds(10), [&] { return tile_x(c->world(), mine) >= start + 5; }))
        << "walked only " << tile_x(c->world(), mine) - start << " tiles";
    hold(*c, {});
    game.run_for(seconds(2));

    EXPECT_EQ(tile_x(c->world(), mine), start + 5);
    EXPECT_EQ(tile_x(game.server_world(), theirs), tile_x(c->world(), mine));
    EXPECT_EQ(tile_y(game.server_world(), theirs), tile_y(c->world(), mine));
    EXPECT_EQ(*c->world().get<wd::movement::WorldPosition>(mine),
              *game.server_world().get<wd::movement::WorldPosition>(theirs));
}

TEST(Play, AHammerStrikeInTheArenaLowersABotsHealthOnTheClient) {
    test_peer::GameOptions arena;
    arena.start = test_peer::StartWorld::Arena;
    arena.bots = 3;
    arena.seed = 7;
    Game game({std::chrono::milliseconds(10)}, arena);
    Game::Client* c = game.start_client(32, "hammerer");
    ASSERT_TRUE(c);
    add_predicting_tick(c->app);
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return ready(*c); }));

    // The joiner and its bots share one arena, built from a room with trees.
    const Entity striker = *game.peer().character_of(0);
    const auto bots = game.peer().bots_of(0);
    ASSERT_EQ(bots.size(), 3u);
    const auto* arenas = game.server_world().resource<zandrel_subworld04::Arenas>();
    ASSERT_TRUE(arenas->get(0));
    EXPECT_FALSE(arenas->get(0)->trees.empty());
    for (const Entity e : {striker, bots[0], bots[1], bots[2]}) {
        const auto* at = game.server_world().get<wd::movement::WorldPosition>(e);
        EXPECT_EQ(zandrel_subworld04::arena_slot_at({at->x, at->y}), std::optional<std::uint16_t>(0));
    }

    // A first swing eastwards shows where the hammer lands; the bot then stands there for the second.
    wd::input::PlayerInput charge;
    charge.gaze = {1.0f, 0.0f};
    charge.attack.pressed = true;
    wd::input::PlayerInput release;
    release.gaze = {1.0f, 0.0f};
    const auto phase = [&] { return game.server_world().get<wd::combat::HammerAttackState>(striker)->phase; };
    const auto swing = [&] {
        hold(*c, charge);
        game.run_for(seconds(1));
        hold(*c, release);
        return game.run_until(seconds(3), [&] { return phase() == wd::combat::HammerAttackPhase::Embedded; });
    };
    ASSERT_TRUE(swing());
    const wd::movement::Position impact =
        game.server_world().get<wd::combat::HammerAttackState>(striker)->impact_point;
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return phase() == wd::combat::HammerAttackPhase::Idle; }));

    const Entity target = bots[0];
    game.peer().teleport(target, {impact.x, impact.y});
    game.peer().move_constantly(target, {0.0f, 0.0f});  // held in place whatever its bot plays
    game.run_for(seconds(1));
    const Entity shown = local_of(*c, target);
    ASSERT_FALSE(shown.is_null());
    const float before = game.server_world().get<wd::combat::CharacterHealth>(target)->current;
    ASSERT_EQ(c->world().get<wd::combat::CharacterHealth>(shown)->current, before);

    ASSERT_TRUE(swing());
    game.run_for(seconds(1));
    const float after = game.server_world().get<wd::combat::CharacterHealth>(target)->current;
    EXPECT_LT(after, before);
    EXPECT_EQ(c->world().get<wd::combat::CharacterHealth>(shown)->current, after);
}

}  // namespace
}  // namespace e2e
