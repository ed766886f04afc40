// Prediction against the peer: a client that runs the predicting tick follows a teleport of its
// character with one rollback and exposes how far it was drawn from where it now stands.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/ecs/ecs.hpp"
#include "engine/net/prediction.hpp"
#include "game.hpp"
#include "zandrel_network/position_exposure.hpp"

namespace e2e {
namespace {

using std::chrono::seconds;
namespace wd = zandrel_world_data;

TEST(Prediction, ATeleportIsOneRollbackThatLandsWhereTheServerPutTheCharacter) {
    Game game;
    Game::Client* c = game.start_client(21, "zafire");
    ASSERT_TRUE(c);
    add_predicting_tick(c->app);
    ASSERT_TRUE(game.run_until(seconds(5), [&] {
        return c->world().resource<engine::net::InputTimelineSync>()->synced && controlled(*c);
    }));
    game.run_for(seconds(1));  // standing still: the prediction agrees with every confirmation
    const Entity mine = *controlled(*c);
    const auto* stats = c->world().resource<engine::net::RollbackStats>();
    const std::uint64_t before = stats->rollbacks + stats->resets;
    const wd::movement::WorldPosition drawn = *c->world().get<wd::movement::WorldPosition>(mine);

    const Entity theirs = *game.peer().character_of(0);
    const wd::movement::WorldPosition far{drawn.x + 46.0f, drawn.y};
    game.peer().teleport(theirs, far);
    game.run_for(seconds(1));

    EXPECT_EQ(stats->rollbacks + stats->resets - before, 1u);
    EXPECT_EQ(stats->resets, 0u) << "a teleport a few ticks old is replayed, not reset";
    EXPECT_EQ(*c->world().get<wd::movement::WorldPosition>(mine),
              *game.server_world().get<wd::movement::WorldPosition>(theirs));
    const auto* correction = c->world().get<zandrel_network::ClientPositionCorrection>(mine);
    ASSERT_TRUE(correction);
    EXPECT_NEAR(correction->x, -46.0f, 1e-3f);
    EXPECT_EQ(correction->y, 0.0f);
}

}  // namespace
}  // namespace e2e
