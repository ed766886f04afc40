// The parts of connecting and joining that need no server: the local address, the join time-out's clock
// against scripted connection states, and the client's input steps and their order.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/input_sets.hpp"
#include "sim_harness/embedded.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/connection.hpp"
#include "zandrel_network/input_send.hpp"

using namespace zandrel_network;
using engine::net::SocketAddress;

namespace {

// One sixtieth of a second in nanoseconds, rounded up.
constexpr engine::Duration frame{16'666'667};

// Steps in whole frames until the span is covered, so the time run can exceed the span by up to
// one frame: 150 ms takes 9 frames.
void run(engine::App& app, engine::Duration span) {
    for (engine::Duration t{0}; t < span; t += frame) app.update_by(frame);
}

}  // namespace

TEST(LocalAddress, LoopbackServersGetTheirLoopbackOthersTheUnspecifiedAddressAllPortZero) {
    struct Case {
        const char* server;
        const char* local;
    };
    for (const Case& c : {Case{"127.0.0.2:5000", "127.0.0.1:0"}, Case{"[::1]:5000", "[::1]:0"},
                          Case{"[::ffff:127.0.0.1]:5000", "[::]:0"}, Case{"192.168.1.2:5000", "0.0.0.0:0"}}) {
        const auto server = SocketAddress::parse(c.server);
        ASSERT_TRUE(server) << c.server;
        EXPECT_EQ(local_address_for(*server).to_string(), c.local) << c.server;
    }
}

TEST(JoinTimeoutClock, OnlyTimeDisconnectedWithAPendingJoinCountsAndNothingResetsIt) {
    engine::App app;
    sim_harness::set_embedded_clock(app);
    configure_client(app, frame, 2 * frame);
    engine::World& w = app.world();
    const engine::Entity e =
        w.spawn_with(engine::net::NetClient{}, engine::net::Connecting{},
                     PendingJoin{*zandrel_world_data::identity::CharacterId::from_text("mage"), "dev", 1},
                     JoinConnectionTimeout{});
    // Removes all three connection states before inserting the new one, so the entity never holds
    // two. The parameter is generic because each state is its own type.
    auto set_state = [&](auto state) {
        w.remove<engine::net::Connecting>(e);
        w.remove<engine::net::Connected>(e);
        w.remove<engine::net::Disconnected>(e);
        w.insert(e, state);
    };
    // Ten seconds of connecting is longer than the whole time-out, so a clock that counted this
    // state would already have fired.
    run(app, std::chrono::seconds(10));
    set_state(engine::net::Disconnected{});
    run(app, std::chrono::milliseconds(4000));
    set_state(engine::net::Connected{});
    // Being connected must neither add to the waiting time nor set it back to zero.
    run(app, std::chrono::seconds(5));
    set_state(engine::net::Disconnected{});
    // 4.0 s and 3.88 s of disconnection come to just under 8 s. The next 150 ms pass that mark, so
    // the rejection has to appear between the two checks.
    run(app, std::chrono::milliseconds(3880));
    EXPECT_FALSE(w.resource<JoinRejection>()->text) << "7.9 s of waiting in all";
    EXPECT_TRUE(w.alive(e));
    run(app, std::chrono::milliseconds(150));
    EXPECT_EQ(w.resource<JoinRejection>()->text, std::string(join_timeout_text));
    EXPECT_FALSE(w.has<PendingJoin>(e));
    // Leaving and disconnected: the cleanup has given it up.
    app.update_by(frame);
    EXPECT_FALSE(w.alive(e));
}

TEST(ClientInput, EveryTickWritesTheFrameInputIntoControlledMarkedEntitiesAndRecordsIt) {
    engine::App app;
    sim_harness::set_embedded_clock(app);
    configure_client(app, frame, 2 * frame);
    engine::World& w = app.world();
    zandrel_world_data::input::PlayerInput held;
    held.movement = {1.0f, -0.5f};
    held.run.pressed = true;
    w.insert_resource(ClientPlayerInput{held});
    // Only Controlled is spawned; the marker and the intents have to be added by what the client
    // configuration sets up.
    const engine::Entity controlled = w.spawn_with(engine::net::Controlled{});
    w.flush();
    const engine::Entity unmarked = w.spawn_with(PlayerInputState{});
    w.insert(unmarked, engine::net::Controlled{});
    // Becoming controlled adds the marker, so it is taken off again to get an entity that is
    // controlled and has an input state but must not be written.
    w.remove<PlayerInputMarker>(unmarked);
    ASSERT_TRUE(w.has<PlayerInputMarker>(controlled)) << "becoming controlled adds the marker";
    // apply_tick_player_input skips an entity that lacks any intent, so the intents have to come
    // along with control.
    ASSERT_TRUE(w.has<zandrel_world_data::input::DeathConfirmIntent>(controlled));

    app.update_by(frame);
    // Read after the update, so that it names the tick which has just run and under which the
    // history stored the input.
    const auto tick = static_cast<std::uint32_t>(w.resource<engine::FixedTime>()->tick_count());
    EXPECT_EQ(w.get<PlayerInputState>(controlled)->value, held);
    EXPECT_EQ(w.get<PlayerInputState>(unmarked)->value, zandrel_world_data::input::PlayerInput{});
    ASSERT_TRUE(w.has<PlayerInputHistory>(controlled));
    EXPECT_EQ(w.get<PlayerInputHistory>(controlled)->at(tick), held);

    // A replayed tick neither writes nor records.
    w.resource<engine::Rollback>()->active = true;
    // The frame input is now empty, so a write during the replay would show as a change from held.
    w.insert_resource(ClientPlayerInput{});
    // Ten ticks ahead there is no entry yet, so a recording made by the replay would be noticed.
    w.resource<engine::FixedTime>()->set_tick_count(tick + 10);
    // Runs the fixed schedule directly, so no frame time has to build up before the tick happens.
    engine::run_fixed_main(w);
    EXPECT_EQ(w.get<PlayerInputState>(controlled)->value, held);
    EXPECT_FALSE(w.get<PlayerInputHistory>(controlled)->at(tick + 10));
}
