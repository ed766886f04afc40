// Framework overhead: a schedule of 100 empty systems, query iteration against a plain vector loop over the
// same data (10,000 and 100,000 entities), and 20 back-to-back runs of a 20-system fixed schedule.
#include "engine/ecs/ecs.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Position {
    float x = 0.0f;
    float y = 0.0f;
};
struct Velocity {
    float x = 0.0f;
    float y = 0.0f;
};
struct Acceleration {
    float x = 0.0f;
    float y = 0.0f;
};

constexpr float kStep = 1.0f / 64.0f;  // any fixed step: the loop, not the rate, is measured

void empty_system() {}

void BM_Schedule100EmptySystems(benchmark::State& state) {
    engine::App app;
    for (int i = 0; i < 100; ++i) app.add_systems(engine::Update, engine::system(empty_system));
    app.run_schedule(engine::Update);  // builds the order once
    for (auto _ : state) app.run_schedule(engine::Update);
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_Schedule100EmptySystems)->Unit(benchmark::kMicrosecond);

Velocity velocity_of(int i) { return {static_cast<float>(i % 7) - 3.0f, static_cast<float>(i % 5) - 2.0f}; }
Acceleration acceleration_of(int i) { return {0.01f * static_cast<float>(i % 3), -0.02f}; }

void integrate(engine::Query<engine::Mut<Position>, const Velocity&, const Acceleration&> movers) {
    for (auto [p, v, a] : movers) {
        Position& pos = *p;
        pos.x = (v.x + a.x * kStep) * kStep + pos.x;
        pos.y = (v.y + a.y * kStep) * kStep + pos.y;
    }
}

// The same rule through the query's callback form, which walks fully matching words as counted loops.
void integrate_each(engine::Query<engine::Mut<Position>, const Velocity&, const Acceleration&> movers) {
    movers.for_each([](engine::Mut<Position> p, const Velocity& v, const Acceleration& a) {
        Position& pos = *p;
        pos.x = (v.x + a.x * kStep) * kStep + pos.x;
        pos.y = (v.y + a.y * kStep) * kStep + pos.y;
    });
}

// The same rule as a loop over three plain vectors: the anchor the query is compared with. Kept out of line
// so that the standalone benchmark and the ratio benchmark run the very same machine code.
struct PlainMovers {
    std::vector<Position> positions;
    std::vector<Velocity> velocities;
    std::vector<Acceleration> accelerations;

    explicit PlainMovers(int count) : positions(static_cast<std::size_t>(count)) {
        for (int i = 0; i < count; ++i) {
            velocities.push_back(velocity_of(i));
            accelerations.push_back(acceleration_of(i));
        }
    }
};

[[gnu::noinline]] void integrate_plain(PlainMovers& m) {
    Position* positions = m.positions.data();
    const Velocity* velocities = m.velocities.data();
    const Acceleration* accelerations = m.accelerations.data();
    const std::size_t count = m.positions.size();
    for (std::size_t i = 0; i < count; ++i) {
        Position& pos = positions[i];
        const Velocity& v = velocities[i];
        const Acceleration& a = accelerations[i];
        pos.x = (v.x + a.x * kStep) * kStep + pos.x;
        pos.y = (v.y + a.y * kStep) * kStep + pos.y;
    }
}

// An app whose one Update system is a form of the query rule, over count movers, already run once (its
// first run, which sees everything as changed).
template <class System>
std::unique_ptr<engine::App> query_movers(int count, System system) {
    auto app = std::make_unique<engine::App>();
    for (int i = 0; i < count; ++i) app->world().spawn_with(Position{}, velocity_of(i), acceleration_of(i));
    app->add_systems(engine::Update, system);
    app->run_schedule(engine::Update);
    return app;
}

void run_query_benchmark(benchmark::State& state, engine::App& app, int count) {
    for (auto _ : state) {
        app.run_schedule(engine::Update);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_QueryIteration(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    run_query_benchmark(state, *query_movers(count, integrate), count);
}
BENCHMARK(BM_QueryIteration)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_QueryForEach(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    run_query_benchmark(state, *query_movers(count, integrate_each), count);
}
BENCHMARK(BM_QueryForEach)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_VectorIteration(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    PlainMovers movers(count);
    for (auto _ : state) {
        integrate_plain(movers);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VectorIteration)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The query (range-for and callback forms) and the plain loop alternately in one benchmark, so machine load
// hits them alike; "ratio" is range-for query / plain loop, "ratio_for_each" the callback form's. Each timed
// block of passes follows an untimed pass of the same loop, so it finds the caches as it would running alone
// (at 100,000 entities the data sets do not fit in the caches together). The *_us counters are the mean
// times of one timed pass; plain_us matches BM_VectorIteration.
void BM_IterationRatio(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto query = query_movers(count, integrate);
    const auto query_each = query_movers(count, integrate_each);
    PlainMovers movers(count);
    const int passes = std::max(1, 200'000 / count);  // blocks long enough for the clock
    using Clock = std::chrono::steady_clock;
    const auto timed = [passes](auto&& pass) {
        pass();
        benchmark::ClobberMemory();
        const auto start = Clock::now();
        for (int i = 0; i < passes; ++i) {
            pass();
            benchmark::ClobberMemory();
        }
        return Clock::now() - start;
    };
    Clock::duration query_time{};
    Clock::duration each_time{};
    Clock::duration plain_time{};
    for (auto _ : state) {
        query_time += timed([&] { query->run_schedule(engine::Update); });
        each_time += timed([&] { query_each->run_schedule(engine::Update); });
        plain_time += timed([&] { integrate_plain(movers); });
    }
    const auto us_per_pass = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() /
               static_cast<double>(state.iterations() * passes);
    };
    state.counters["query_us"] = us_per_pass(query_time);
    state.counters["for_each_us"] = us_per_pass(each_time);
    state.counters["plain_us"] = us_per_pass(plain_time);
    state.counters["ratio"] = us_per_pass(query_time) / us_per_pass(plain_time);
    state.counters["ratio_for_each"] = us_per_pass(each_time) / us_per_pass(plain_time);
    state.counters["target_ratio"] = 2.5;
}
BENCHMARK(BM_IterationRatio)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

struct Health {
    int value = 100;
    friend bool operator==(const Health&, const Health&) = default;
};

// One of twenty small per-tick rules: reads velocity, writes position, touches health on some.
template <int N>
void tick_rule(engine::Query<engine::Mut<Position>, const Velocity&, engine::Option<engine::Mut<Health>>> q) {
    for (auto [p, v, h] : q) {
        if (v.x == 0.0f && v.y == 0.0f) continue;
        p->x = v.x * kStep + p.get().x;
        p->y = v.y * kStep + p.get().y;
        if (h && (N % 4) == 0) h.set_if_different(Health{h.get().value});
    }
}

template <int... N>
void add_rules(engine::App& app, std::integer_sequence<int, N...>) {
    app.add_systems(engine::FixedUpdate, engine::chain(engine::system<tick_rule<N>>()...));
}

// Twenty fixed main runs in a row with the rollback flag up, as a replay issues them, over 64 entities. The
// world is never restored, so the positions keep moving: this is the cost of running the schedule, not of
// replaying one stretch of ticks.
void BM_FixedMain20ConsecutiveRuns20Systems64Entities(benchmark::State& state) {
    engine::App app;
    for (int i = 0; i < 64; ++i) {
        const engine::Entity e = app.world().spawn_with(Position{}, velocity_of(i));
        if (i % 2 == 0) app.world().insert(e, Health{});
    }
    add_rules(app, std::make_integer_sequence<int, 20>{});
    app.world().resource<engine::Rollback>()->active = true;
    engine::run_fixed_main(app.world());
    for (auto _ : state) {
        for (int run = 0; run < 20; ++run) engine::run_fixed_main(app.world());
    }
    state.counters["target_us"] = 500;
}
BENCHMARK(BM_FixedMain20ConsecutiveRuns20Systems64Entities)->Unit(benchmark::kMicrosecond);

}  // namespace
