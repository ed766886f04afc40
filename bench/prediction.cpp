// The client's prediction and interpolation costs: rollbacks of 1, 5 and 20 ticks with one predicted and
// 32 remote characters beside the harness's bare replay of the same ticks, and placing 64 remote
// characters per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/net/interpolation.hpp"
#include "engine/net/prediction.hpp"
#include "ratio.hpp"
#include "sim_harness/bots.hpp"
#include "sim_harness/embedded.hpp"
#include "sim_harness/headless.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/position_exposure.hpp"

namespace {

namespace wd = zandrel_world_data;
using wd::input::PlayerInput;
using wd::movement::WorldPosition;

constexpr engine::Duration tick{16'666'667};
constexpr std::uint32_t warm_ticks = 40;
constexpr int remotes = 32;

// One predicted hammerer and 32 remote characters in one arena, the same in every world built here.
struct Scene {
    std::unique_ptr<sim_harness::HeadlessSim> sim;
    engine::Entity me;
};

Scene build(bool client) {
    Scene s{sim_harness::HeadlessSim::create(sim_harness::Form::Predicting).value(), {}};
    if (client) {
        zandrel_network::configure_client(s.sim->app(), tick, 2 * tick);
        s.sim->world().resource<engine::net::InputTimelineSync>()->synced = true;
    }
    s.me = s.sim
               ->spawn_character(
                   {"hammerer", 1, 1, 0, sim_harness::ArenaPlacement{0, 50, 50, std::nullopt}, false})
               .value();
    for (int i = 0; i < remotes; ++i)
        s.sim
            ->spawn_character({i % 2 ? "mage" : "hammerer", static_cast<std::uint64_t>(2 + i), 2, 1,
                               sim_harness::ArenaPlacement{0, 50, 50, std::nullopt}, true})
            .value();
    if (client) {
        s.sim->world().insert(s.me, engine::net::Predicted{});
        s.sim->world().insert(s.me, engine::net::Controlled{});
    }
    return s;
}

std::vector<PlayerInput> bot_inputs() {
    sim_harness::ScriptedBot bot(7);
    std::vector<PlayerInput> out(warm_ticks + 1);
    for (std::uint32_t t = 1; t <= warm_ticks; ++t) out[t] = bot.next();
    return out;
}

std::uint16_t position_function(engine::World& world) {
    const auto& functions = world.resource<engine::net::NetProtocol>()->replication;
    for (std::size_t i = 0; i < functions.size(); ++i)
        if (functions[i].fns->type == engine::detail::type_id<WorldPosition>())
            return static_cast<std::uint16_t>(i);
    return 0;
}

// Each run: the server's position of tick (now − k) differs from the prediction, so the layer resets and
// replays k ticks with the recorded inputs. The anchor restores the harness's snapshot of that tick and
// replays the same ticks by hand.
void BM_RollbackOverBareReplay(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const std::vector<PlayerInput> inputs = bot_inputs();

    Scene ours = build(true);
    engine::World& w = ours.sim->world();
    engine::net::InputHistory<PlayerInput> history;
    for (std::uint32_t t = 1; t <= warm_ticks; ++t) history.record(t, inputs[t]);
    w.insert(ours.me, history);
    w.insert(ours.me, zandrel_network::PlayerInputState{});
    w.resource<engine::FixedTime>()->set_timestep(tick);
    for (std::uint32_t t = 1; t <= warm_ticks; ++t) {
        ours.sim->set_input(ours.me, inputs[t]);
        ours.sim->app().update_by(tick);
    }
    const auto now = static_cast<std::uint32_t>(w.resource<engine::FixedTime>()->tick_count());
    const std::uint16_t position = position_function(w);

    Scene anchor = build(false);
    for (std::uint32_t t = 1; t <= now - k; ++t) {
        anchor.sim->set_input(anchor.me, inputs[t]);
        anchor.sim->step();
    }
    const sim_harness::WorldSnapshot start = anchor.sim->capture();

    Clock::duration rollback{}, bare{}, clock{};
    float away = 1000.0f;
    for (auto _ : state) {
        away = -away;
        if (auto store = w.get_mut<engine::net::ConfirmedStore>(ours.me))
            store.unmarked().checked_tick.reset();
        engine::net::write_confirmed(w, position, ours.me, engine::ErasedValue::of(WorldPosition{away, 0.0f}),
                                     now - k);
        w.insert(ours.me, engine::net::ConfirmedTick{now - k});
        auto t0 = Clock::now();
        engine::net::check_rollback(w);
        rollback += Clock::now() - t0;

        (void)anchor.sim->restore(start);
        t0 = Clock::now();
        for (std::uint32_t t = now - k + 1; t <= now; ++t) {
            anchor.sim->set_input(anchor.me, inputs[t]);
            anchor.sim->replay_tick();
        }
        bare += Clock::now() - t0;
        t0 = Clock::now();
        clock += Clock::now() - t0;
    }
    if (w.resource<engine::net::RollbackStats>()->last_replay_ticks != k) state.SkipWithError("no replay");
    // What reading the clock costs comes off both, so the anchor is as fast as the replay alone.
    const double clock_us = std::chrono::duration<double, std::micro>(clock).count();
    const double ours_us = std::chrono::duration<double, std::micro>(rollback).count() - clock_us;
    const double bare_us = std::chrono::duration<double, std::micro>(bare).count() - clock_us;
    report_ratio(state, "rollback_us", ours_us, "bare_replay_us", bare_us, 1.2);
    state.counters["target_us_at_20_ticks"] = 1000.0;
}
BENCHMARK(BM_RollbackOverBareReplay)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

// One frame of 64 remote characters between their confirmed samples: interpolation and extrapolation.
void BM_InterpolateAndExtrapolate64(benchmark::State& state) {
    engine::App app;
    sim_harness::set_embedded_clock(app);
    zandrel_network::configure_client(app, tick, 2 * tick);
    engine::World& w = app.world();
    const std::uint16_t position = position_function(w);
    for (int i = 0; i < 64; ++i) {
        const engine::Entity e = w.spawn_with(engine::net::Interpolated{});
        for (std::uint32_t t = 100; t <= 110; t += 2)
            engine::net::record_interpolated(
                w, position, e, engine::ErasedValue::of(WorldPosition{static_cast<float>(t + i), 1.0f}), t);
    }
    w.flush();
    *w.resource<engine::net::InterpolationTimeline>() = {109, 0.5f, true};
    for (auto _ : state) w.run_schedule(engine::Update);
    state.counters["target_us"] = 20.0;
}
BENCHMARK(BM_InterpolateAndExtrapolate64)->Unit(benchmark::kMicrosecond);

}  // namespace
