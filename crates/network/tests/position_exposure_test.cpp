// What the presentation gets of the layer's positions: the correction after a rollback of the predicted
// character, and the extrapolation of remote characters past their newest confirmed position.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ecs/ecs.hpp"
#include "sim_harness/embedded.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/position_exposure.hpp"

using namespace zandrel_network;
using engine::net::ConfirmedEntry;
using engine::net::ConfirmedHistory;
using zandrel_world_data::movement::WorldPosition;

namespace {

constexpr engine::Duration tick{16'666'667};

struct Client {
    engine::App app;
    Client() {
        sim_harness::set_embedded_clock(app);
        // A snapshot interval of 50 ms makes the extrapolation limit 100 ms, twice the interval.
        configure_client(app, tick, engine::Duration{50'000'000});
        // No server is connected here that could bring the timeline into sync, so the flag is set
        // by hand. configure_client must come first, as it provides the resource.
        app.world().resource<engine::net::InputTimelineSync>()->synced = true;
    }
    engine::World& world() { return app.world(); }
    // Looks the index up by type, so the tests keep working when the registration order changes.
    // If the type is missing, the failure is recorded and 0, the role's index, is returned, so the
    // test goes on but can no longer pass.
    std::uint16_t function_of_position() {
        const auto& functions = world().resource<engine::net::NetProtocol>()->replication;
        for (std::size_t i = 0; i < functions.size(); ++i)
            if (functions[i].fns->type == engine::detail::type_id<WorldPosition>())
                return static_cast<std::uint16_t>(i);
        ADD_FAILURE() << "WorldPosition is not replicated";
        return 0;
    }
};

TEST(PositionCorrection, IsDrawnMinusCorrectedAfterEveryRollbackAndTakesTheStoredPositionAway) {
    Client c;
    const engine::Entity me =
        c.world().spawn_with(WorldPosition{1.0f, 2.0f}, engine::net::Predicted{}, engine::net::Controlled{});
    // Neither predicted nor controlled: the counterexample that must end up without a correction.
    const engine::Entity other = c.world().spawn_with(WorldPosition{5.0f, 5.0f});
    // A few ticks of prediction have to be on record, so that now - 2 below is a tick the client
    // can compare with and roll back to.
    for (int i = 0; i < 5; ++i) c.app.update_by(tick);
    const auto now = static_cast<std::uint32_t>(c.world().resource<engine::FixedTime>()->tick_count());

    engine::net::write_confirmed(c.world(), c.function_of_position(), me,
                                 engine::ErasedValue::of(WorldPosition{0.75f, 2.5f}), now - 2);
    // Value and tick are both in place before the next update, because the rollback check runs in
    // its PreUpdate.
    c.world().insert(me, engine::net::ConfirmedTick{now - 2});
    c.app.update_by(tick);

    const auto* correction = c.world().get<ClientPositionCorrection>(me);
    ASSERT_TRUE(correction);
    // Drawn minus corrected: 1.0 - 0.75 = 0.25 and 2.0 - 2.5 = -0.5. Nothing moves the character
    // during the replay, so the confirmed position is also the corrected one.
    EXPECT_EQ(*correction, (ClientPositionCorrection{0.25f, -0.5f}));
    EXPECT_FALSE(c.world().has<engine::net::DrawnBeforeRollback>(me));
    EXPECT_FALSE(c.world().has<ClientPositionCorrection>(other));

    // A rollback that lands where the character was drawn still says so.
    engine::net::write_confirmed(c.world(), c.function_of_position(), me,
                                 engine::ErasedValue::of(WorldPosition{1.0f, 2.0f}), now);
    // The first rollback left the prediction at (0.75, 2.5), so confirming (1, 2) disagrees with
    // it and forces a second one.
    c.world().insert(me, engine::net::ConfirmedTick{now});
    c.world().insert(me, WorldPosition{1.0f, 2.0f});  // moved on locally after the last record
    c.app.update_by(tick);
    // The component must be overwritten with zeros. Were it left alone, the presentation would
    // still see the old (0.25, -0.5).
    EXPECT_EQ(*c.world().get<ClientPositionCorrection>(me), (ClientPositionCorrection{0.0f, 0.0f}));
}

ConfirmedEntry at(std::uint32_t t, float x) {
    return {t, ConfirmedEntry::Kind::Value, engine::ErasedValue::of(WorldPosition{x, 0.0f})};
}

TEST(RemoteExtrapolation, CarriesTheLastConfirmedVelocityPastTheNewestSampleForAtMostTheCap) {
    using K = ConfirmedEntry::Kind;
    struct Case {
        const char* what;
        std::vector<ConfirmedEntry> entries;
        std::uint32_t c;
        float f;
        float x;
    };
    // The samples at ticks 100 and 103 give one unit per tick. At 103.5 that is 0.5; at 110 the
    // seven ticks are about 0.117 s, cut to 0.1 s or six ticks, so 6.0. An unchanged mark at 105
    // moves the newest sample there and leaves nothing to extrapolate. After a removal the mark
    // has no value to repeat, so 103 stays the newest and two ticks give 2.0.
    const std::vector<Case> cases = {
        {"half a tick past the newest", {at(100, 0), at(103, 3)}, 103, 0.5f, 0.5f},
        {"capped at 0.1 s", {at(100, 0), at(103, 3)}, 110, 0.0f, 6.0f},
        {"inside the confirmed range", {at(100, 0), at(103, 3)}, 102, 0.0f, 0.0f},
        {"one sample", {at(103, 3)}, 110, 0.0f, 0.0f},
        {"an unchanged mark is a sample", {at(100, 0), at(103, 3), {105, K::Unchanged, {}}}, 105, 0.0f, 0.0f},
        {"but not after a removal",
         {at(100, 0), at(103, 3), {104, K::Removal, {}}, {105, K::Unchanged, {}}},
         105,
         0.0f,
         2.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Client c;
        c.world().insert_resource(RemoteExtrapolationConfig{tick, engine::Duration{100'000'000}});
        const engine::Entity remote = c.world().spawn_with(engine::net::Interpolated{});
        // The flush comes before the check because the offset component is added in response to
        // the Interpolated marker; no schedule has run yet.
        c.world().flush();
        ASSERT_TRUE(c.world().has<RemotePositionExtrapolation>(remote))
            << "added when it becomes interpolated";
        ConfirmedHistory h;
        for (const ConfirmedEntry& e : k.entries) h.add(c.function_of_position(), e);
        c.world().insert(remote, h);
        c.world().insert(remote, WorldPosition{});
        *c.world().resource<engine::net::InterpolationTimeline>() = {k.c, k.f, true};
        // Runs Update alone, so no other schedule gets a turn between setting the timeline by hand
        // and reading the offset.
        c.world().run_schedule(engine::Update);
        const auto* offset = c.world().get<RemotePositionExtrapolation>(remote);
        // A tolerance is needed because ticks are converted to float seconds: 0.1 s divided by the
        // tick is not exactly six.
        EXPECT_NEAR(offset->x, k.x, 1e-5f);
        EXPECT_EQ(offset->y, 0.0f);
    }
    // Two samples of one tick give no velocity (a history holds one entry per tick, so only directly).
    EXPECT_EQ(extrapolation_offset(103, {0.0f, 0.0f}, 103, {3.0f, 0.0f}, 110, 0.0f, seconds_f32(tick), 0.1f),
              RemotePositionExtrapolation{});
}

TEST(RemoteExtrapolation, KeepsTheOffsetsWhileTheTimelineIsUnsynced) {
    Client c;
    const engine::Entity remote = c.world().spawn_with(engine::net::Interpolated{});
    c.world().flush();
    ConfirmedHistory h;
    h.add(c.function_of_position(), at(100, 0));
    h.add(c.function_of_position(), at(103, 3));
    c.world().insert(remote, h);
    // A value the calculation would not produce: with these samples and tick 110 a synced timeline
    // would give (6, 0), so (9, 9) can only survive if the system leaves the component alone.
    c.world().insert(remote, RemotePositionExtrapolation{9.0f, 9.0f});
    *c.world().resource<engine::net::InterpolationTimeline>() = {110, 0.0f, false};
    c.world().run_schedule(engine::Update);
    EXPECT_EQ(*c.world().get<RemotePositionExtrapolation>(remote), (RemotePositionExtrapolation{9.0f, 9.0f}));
}

}  // namespace

namespace {

TEST(PositionExposure, RunsAfterTheReplayAndAfterInterpolation) {
    Client c;
    // Gives the place of the first system whose name contains the text, so a part of the name is
    // enough. Places are only comparable within one schedule.
    auto position = [&](engine::ScheduleLabel schedule, std::string_view name) {
        auto order = c.app.system_order(schedule);
        EXPECT_TRUE(order);
        const auto it = std::find_if(order->begin(), order->end(),
                                     [&](const std::string& s) { return s.find(name) != std::string::npos; });
        EXPECT_NE(it, order->end()) << name;
        return it - order->begin();
    };
    // The chain matters within a single update: fresh confirmed values first, then the rollback
    // and its replay, then the correction, which needs the replayed position.
    EXPECT_LT(position(engine::PreUpdate, "receive_replication"),
              position(engine::PreUpdate, "check_rollback"));
    EXPECT_LT(position(engine::PreUpdate, "check_rollback"),
              position(engine::PreUpdate, "expose_position_corrections"));
    // The offset is meant to go on top of the interpolated position, so that has to be written
    // first.
    EXPECT_LT(position(engine::Update, "interpolate_confirmed"),
              position(engine::Update, "expose_remote_position_extrapolation"));
}

}  // namespace
