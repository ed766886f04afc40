// Framework overhead: a schedule of 100 empty systems, query iteration against a plain vector loop over the
// same data, and 20 back-to-back runs of a 20-system fixed schedule over 64 entities (a rollback replay).
#include "engine/ecs/ecs.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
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

constexpr float kStep = 1.0f / 60.0f;

// With no parameters and no body, what remains to measure is the cost of scheduling and calling
// it.
void empty_system() {}

void BM_Schedule100EmptySystems(benchmark::State& state) {
    engine::App app;
    for (int i = 0; i < 100; ++i) app.add_systems(engine::Update, engine::system(empty_system));
    app.run_schedule(engine::Update);  // builds the order once
    for (auto _ : state) app.run_schedule(engine::Update);
    // A fixed number printed beside the result for the reader to compare; nothing here enforces
    // it. The other target counters work the same way.
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_Schedule100EmptySystems)->Unit(benchmark::kMicrosecond);

constexpr int kEntities = 10'000;

// Velocities repeat every 35 entities, x from -3 to 3 and y from -2 to 2. Both are zero when i % 7
// is 3 and i % 5 is 2, first at i = 17 and next at 52, which tick_rule relies on for its idle
// entities.
Velocity velocity_of(int i) { return {static_cast<float>(i % 7) - 3.0f, static_cast<float>(i % 5) - 2.0f}; }
Acceleration acceleration_of(int i) { return {0.01f * static_cast<float>(i % 3), -0.02f}; }

void integrate(engine::Query<engine::Mut<Position>, const Velocity&, const Acceleration&> movers) {
    for (auto [p, v, a] : movers) {
        // Dereferenced once per entity, so whatever the Mut wrapper does on access is paid once
        // and not for each coordinate.
        Position& pos = *p;
        // Velocity is read but not updated, so each run adds the same step: entity 0 has x
        // velocity -3 and no x acceleration, and moves by -0.05. BM_VectorIteration10k and
        // BM_IterationRatio repeat this formula and must change with it, or the comparison no
        // longer holds.
        pos.x = (v.x + a.x * kStep) * kStep + pos.x;
        pos.y = (v.y + a.y * kStep) * kStep + pos.y;
    }
}

void BM_QueryIteration10k(benchmark::State& state) {
    engine::App app;
    for (int i = 0; i < kEntities; ++i)
        app.world().spawn_with(Position{}, velocity_of(i), acceleration_of(i));
    app.add_systems(engine::Update, integrate);
    // One run before timing keeps first-run set-up out of the measurement.
    app.run_schedule(engine::Update);
    for (auto _ : state) {
        app.run_schedule(engine::Update);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_QueryIteration10k)->Unit(benchmark::kMicrosecond);

void BM_VectorIteration10k(benchmark::State& state) {
    // One array per component, indexed by entity number and filled from the same helpers as the
    // query version, so both loops do the same arithmetic on the same values.
    std::vector<Position> positions(kEntities);
    std::vector<Velocity> velocities;
    std::vector<Acceleration> accelerations;
    for (int i = 0; i < kEntities; ++i) {
        velocities.push_back(velocity_of(i));
        accelerations.push_back(acceleration_of(i));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            Position& pos = positions[i];
            const Velocity& v = velocities[i];
            const Acceleration& a = accelerations[i];
            pos.x = (v.x + a.x * kStep) * kStep + pos.x;
            pos.y = (v.y + a.y * kStep) * kStep + pos.y;
        }
        // Letting the pointer escape makes the clobber below cover the array, so the compiler has
        // to perform the stores.
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_VectorIteration10k)->Unit(benchmark::kMicrosecond);

// Both loops alternately in one benchmark, so machine load hits them alike; "ratio" is query / vector.
void BM_IterationRatio(benchmark::State& state) {
    engine::App app;
    std::vector<Position> positions(kEntities);
    std::vector<Velocity> velocities;
    std::vector<Acceleration> accelerations;
    for (int i = 0; i < kEntities; ++i) {
        app.world().spawn_with(Position{}, velocity_of(i), acceleration_of(i));
        velocities.push_back(velocity_of(i));
        accelerations.push_back(acceleration_of(i));
    }
    app.add_systems(engine::Update, integrate);
    app.run_schedule(engine::Update);
    using Clock = std::chrono::steady_clock;
    Clock::duration query_time{};
    Clock::duration vector_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        app.run_schedule(engine::Update);
        benchmark::ClobberMemory();
        // Ends the query's share and starts the vector's, so no time falls between them. The
        // clobber before it keeps the query's writes on the right side of the clock.
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < positions.size(); ++i) {
            Position& pos = positions[i];
            const Velocity& v = velocities[i];
            const Acceleration& a = accelerations[i];
            pos.x = (v.x + a.x * kStep) * kStep + pos.x;
            pos.y = (v.y + a.y * kStep) * kStep + pos.y;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        query_time += t1 - t0;
        vector_time += t2 - t1;
    }
    // Divides the summed times, not an average of per-iteration ratios. The casts keep the
    // fraction: 50 over 20 gives 2.5, where integer division would give 2. Schedule overhead
    // counts toward the query.
    state.counters["ratio"] =
        static_cast<double>(query_time.count()) / static_cast<double>(vector_time.count());
    state.counters["target_ratio"] = 3;
}
BENCHMARK(BM_IterationRatio)->Unit(benchmark::kMicrosecond);

struct Health {
    int value = 100;
    // Lets set_if_neq compare the stored value with the new one.
    friend bool operator==(const Health&, const Health&) = default;
};

// One of twenty small per-tick rules: reads velocity, writes position, touches health on some.
template <int N>
void tick_rule(engine::Query<engine::Mut<Position>, const Velocity&, engine::Option<engine::Mut<Health>>> q) {
    for (auto [p, v, h] : q) {
        // Among the 64 replay entities this skips numbers 17 and 52, leaving their positions
        // untouched.
        if (v.x == 0.0f && v.y == 0.0f) continue;
        p->x = v.x * kStep + p.get().x;
        p->y = v.y * kStep + p.get().y;
        // Odd-numbered entities have no Health, so h is tested before it is read. Only rules 0, 4,
        // 8, 12 and 16 get past the second test, and they offer the value already stored, so the
        // comparison finds no difference.
        if (h && (N % 4) == 0) h.set_if_neq(Health{h.get().value});
    }
}

template <int... N>
void add_rules(engine::App& app, std::integer_sequence<int, N...>) {
    // Expands to one distinct instantiation per number, chained so that they run in ascending
    // order.
    app.add_systems(engine::FixedUpdate, engine::chain(engine::system<tick_rule<N>>()...));
}

void BM_FixedReplay20Runs20Systems64Entities(benchmark::State& state) {
    engine::App app;
    for (int i = 0; i < 64; ++i) {
        const engine::Entity e = app.world().spawn_with(Position{}, velocity_of(i));
        if (i % 2 == 0) app.world().insert(e, Health{});
    }
    add_rules(app, std::make_integer_sequence<int, 20>{});
    // Set before the first run, so the warm-up and the timed runs happen under the same rollback
    // state.
    app.world().resource<engine::Rollback>()->active = true;
    engine::run_fixed_main(app.world());
    for (auto _ : state) {
        // The reported time covers all 20 replays, or 400 system runs; the target of 500 µs
        // therefore allows 1.25 µs for each.
        for (int replay = 0; replay < 20; ++replay) engine::run_fixed_main(app.world());
    }
    state.counters["target_us"] = 500;
}
BENCHMARK(BM_FixedReplay20Runs20Systems64Entities)->Unit(benchmark::kMicrosecond);

}  // namespace
