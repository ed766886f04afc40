// Prediction with rollback on a one-axis mover: which confirmations replay, with which inputs and from
// where, which reset without replaying, and what is kept of the drawn position.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/prediction.hpp"
#include "one_axis.hpp"

using namespace engine::net;
using engine::Entity;

namespace {

using one_axis::decode_pos;
using one_axis::encode_pos;
using one_axis::Pos;

struct Push {
    float x = 0;
    friend bool operator==(const Push&, const Push&) = default;
};

// Each tick moves the mover by its input; inputs are recorded ahead for every tick, as the input step
// would have recorded them when the ticks first ran.
void move_by_input(engine::Query<const ActionState<Push>&, engine::Mut<Pos>> movers) {
    for (auto [input, pos] : movers) pos->x += input.value.x;
}
void load_live_input(engine::Res<engine::Rollback> rollback, engine::Res<engine::FixedTime> fixed,
                     engine::Query<const InputHistory<Push>&, engine::Mut<ActionState<Push>>> movers) {
    if (rollback->active) return;
    for (auto [history, state] : movers)
        if (auto in = history.at(static_cast<std::uint32_t>(fixed->tick_count()))) state->value = *in;
}
struct ReplayLog {
    std::vector<std::pair<std::uint32_t, bool>> ticks;  // (tick, rollback flag) of every fixed run
};
void log_tick(engine::Res<engine::Rollback> rollback, engine::Res<engine::FixedTime> fixed,
              engine::ResMut<ReplayLog> log) {
    log->ticks.emplace_back(static_cast<std::uint32_t>(fixed->tick_count()), rollback->active);
}

constexpr engine::Duration tick{16'666'667};

// Tick t's input is t, so a replay with the wrong inputs lands elsewhere.
struct Predicting {
    engine::App app;
    Entity mover;
    std::uint16_t pos_fn = 0;

    Predicting() {
        auto& w = app.world();
        init_net_protocol(w);
        w.resource<engine::FixedTime>()->set_timestep(tick);
        app.insert_resource(InputTimelineSync{true, 1.0});
        app.init_resource<ReplayLog>();
        app.add_plugins(PredictionPlugin{});
        pos_fn = add_replicated<Pos>(w, "test::Pos", ReplicationMode::OnChange, &encode_pos, &decode_pos);
        set_predicted(w, pos_fn);
        enable_visual_correction(w, pos_fn);
        add_rollback_input<Push>(w);
        app.add_systems(engine::FixedPreUpdate, engine::system<load_live_input>());
        app.add_systems(engine::FixedUpdate,
                        engine::chain(engine::system<move_by_input>(), engine::system<log_tick>()));
        InputHistory<Push> inputs;
        for (std::uint32_t t = 1; t <= 60; ++t) inputs.record(t, Push{static_cast<float>(t)});
        mover = w.spawn_with(Pos{}, ActionState<Push>{}, std::move(inputs), Predicted{}, Controlled{});
    }
    engine::World& world() { return app.world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app.update_by(tick);
    }
    std::uint32_t now() {
        return static_cast<std::uint32_t>(world().resource<engine::FixedTime>()->tick_count());
    }
    void confirm(std::uint32_t at, float x) { confirm_value(at, engine::ErasedValue::of(Pos{x})); }
    void confirm_value(std::uint32_t at, const engine::ErasedValue& value) {
        write_confirmed(world(), pos_fn, mover, value, at);
        world().insert(mover, ConfirmedTick{at});
    }
    float x() { return world().get<Pos>(mover)->x; }
    const RollbackStats& stats() { return *world().resource<RollbackStats>(); }
};

// Sum of the inputs of ticks a … b.
float inputs(std::uint32_t a, std::uint32_t b) {
    float s = 0;
    for (std::uint32_t t = a; t <= b; ++t) s += static_cast<float>(t);
    return s;
}

TEST(Rollback, ATeleportReplaysTheRecordedInputsFromTheConfirmedTick) {
    Predicting p;
    p.frames(10);
    ASSERT_EQ(p.now(), 10u);
    ASSERT_EQ(p.x(), inputs(1, 10));
    p.world().resource<ReplayLog>()->ticks.clear();

    p.confirm(6, 100.0f);  // the server moved the mover away at tick 6
    EXPECT_EQ(p.x(), inputs(1, 10)) << "a confirmation waits for the check; the prediction stays meanwhile";
    p.frames(1);

    EXPECT_EQ(p.stats().rollbacks, 1u);
    EXPECT_EQ(p.stats().last_replay_ticks, 4u);
    EXPECT_EQ(p.x(), 100.0f + inputs(7, 11));
    const std::vector<std::pair<std::uint32_t, bool>> expected = {
        {7, true}, {8, true}, {9, true}, {10, true}, {11, false}};
    EXPECT_EQ(p.world().resource<ReplayLog>()->ticks, expected);
    EXPECT_FALSE(p.world().resource<engine::Rollback>()->active);
    // What was on screen before the rollback is kept for the correction.
    const auto* drawn = p.world().get<DrawnBeforeRollback>(p.mover);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(drawn->value.get<Pos>());
    EXPECT_EQ(drawn->value.get<Pos>()->x, inputs(1, 10));

    // The same confirmation is not looked at twice, and an agreeing one replays nothing.
    p.frames(1);
    p.confirm(9, 100.0f + inputs(7, 9));
    p.frames(2);
    EXPECT_EQ(p.stats().rollbacks, 1u);
}

TEST(Rollback, ASettingToRollBackOnEveryConfirmationReplaysAnAgreeingOne) {
    for (const bool only_on_difference : {true, false}) {
        Predicting p;
        PredictionSettings settings;
        settings.rollback_only_on_difference = only_on_difference;
        p.world().insert_resource(settings);
        p.frames(10);
        p.confirm(8, inputs(1, 8));  // what was predicted for tick 8
        p.frames(1);
        EXPECT_EQ(p.stats().rollbacks, only_on_difference ? 0u : 1u) << only_on_difference;
        EXPECT_EQ(p.x(), inputs(1, 11)) << "a replay of the same inputs lands where the prediction stood";
    }
}

TEST(Rollback, AgeDecidesBetweenReplayAndResetWithoutReplay) {
    struct Case {
        std::uint32_t age;
        std::uint64_t rollbacks, resets;
    };
    for (const Case c : {Case{0, 1, 0}, Case{20, 1, 0}, Case{21, 0, 1}}) {
        SCOPED_TRACE(c.age);
        Predicting p;
        p.frames(30);
        p.confirm(30 - c.age, -5.0f);
        p.frames(1);
        EXPECT_EQ(p.stats().rollbacks, c.rollbacks);
        EXPECT_EQ(p.stats().resets, c.resets);
        if (c.resets != 0) {
            // The server's value as it is, then the frame's own tick; the old history is gone.
            EXPECT_EQ(p.x(), -5.0f + 31.0f);
            EXPECT_EQ(p.world().get<PredictionHistory>(p.mover)->at(p.pos_fn, 30), nullptr);
            EXPECT_TRUE(p.world().has<DrawnBeforeRollback>(p.mover));
        } else {
            EXPECT_EQ(p.x(), -5.0f + inputs(31 - c.age, 31));
        }
    }
}

TEST(Rollback, AServerRemovalRollsBackOnceAndStaysRemoved) {
    Predicting p;
    p.frames(10);
    p.confirm_value(8, {});
    EXPECT_TRUE(p.world().has<Pos>(p.mover)) << "synced, the removal waits for the check";
    p.frames(1);
    EXPECT_FALSE(p.world().has<Pos>(p.mover));
    p.world().insert(p.mover, ConfirmedTick{10});
    p.frames(2);
    EXPECT_FALSE(p.world().has<Pos>(p.mover)) << "the stored removal brings nothing back";
    EXPECT_EQ(p.stats().rollbacks, 1u);
}

TEST(Rollback, NaNNeverAgreesAndUnsyncedValuesArriveAsTheyCome) {
    {
        Predicting p;
        p.world().insert(p.mover, InputHistory<Push>{});
        p.world().insert(p.mover, Pos{std::numeric_limits<float>::quiet_NaN()});
        p.frames(5);
        p.confirm(3, std::numeric_limits<float>::quiet_NaN());
        p.frames(1);
        EXPECT_EQ(p.stats().rollbacks, 1u) << "a NaN on both sides still differs";
    }
    {
        Predicting p;
        p.world().resource<InputTimelineSync>()->synced = false;
        p.frames(5);
        p.confirm(3, 42.0f);
        EXPECT_EQ(p.x(), 42.0f);
        p.frames(1);
        EXPECT_EQ(p.stats().rollbacks + p.stats().resets, 0u);
    }
}

}  // namespace
