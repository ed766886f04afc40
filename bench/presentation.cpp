// Per-frame cost of placing the characters: positions with smoothing, rocking, health bars and the camera
// following the local character, over 1, 16, 64 and 256 characters, held against the same arithmetic on
// plain arrays in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "ratio.hpp"
#include "zandrel_client/presentation/camera.hpp"
#include "zandrel_client/presentation/character_visuals.hpp"
#include "zandrel_subworld04/arena_map.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zandrel_client::presentation;
using zandrel_world_data::combat::CharacterHealth;
using zandrel_world_data::movement::RunState;
using zandrel_world_data::movement::WorldPosition;

constexpr engine::Duration kFrame{16'666'667};

// The characters as the frame finds them: one local with its tick history, the rest remote and running,
// every one with health and a bar; a correction eases on the local character.
struct Scene {
    engine::App app;
    explicit Scene(int count) {
        app.init_resource<zandrel_client::subzandrel::ActiveView>();
        app.add_systems(
            engine::PostUpdate,
            engine::chain(engine::system<sync_rendered_positions>(), engine::system<apply_run_motion>(),
                          engine::system<update_health_bars>(), engine::system<follow_local_character>()));
        auto& world = app.world();
        world.resource<engine::FixedTime>()->accumulate(kFrame / 2);
        world.spawn_with(engine::Transform{}, PresentationCamera{});
        for (int i = 0; i < count; ++i) {
            const glm::vec2 p{110.0f + static_cast<float>(i % 16), 105.0f + static_cast<float>(i / 16)};
            const engine::Entity e = world.spawn_with(
                RenderedCharacter{}, WorldPosition{p.x, p.y}, PresentedWorldPosition{p},
                engine::Transform::from_xyz(p.x, p.y, 0.0f), zandrel_client::tessary::BodyPivot{{0.1f, 0.4f}},
                RunState{false, true, false}, CharacterHealth{static_cast<float>(i % 10), 10.0f});
            if (i == 0) {
                world.insert(e, zandrel_world_data::input::MovementIntent{});
                world.insert(e, LocalRenderHistory{p, p + glm::vec2{0.05f, 0.0f}});
                world.insert(e, zandrel_network::ClientPositionCorrection{0.3f, 0.0f});
            } else {
                world.insert(e, zandrel_network::RemotePositionExtrapolation{0.02f, 0.01f});
            }
            engine::Transform bar = engine::Transform::from_xyz(-0.4f, 1.05f, 20.0f);
            bar.scale = {0.8f, 0.06f, 1.0f};
            world.spawn_with(HealthBarFill{e}, bar);
        }
    }
    void frame() {
        auto& world = app.world();
        world.resource<engine::VirtualTime>()->advance_by(kFrame);
        app.run_schedule(engine::PostUpdate);
    }
};

// The same work on plain arrays: targets, the eased offset, arena test and depth, the rocking rotation,
// the bar's fill and the camera.
struct PlainCharacter {
    glm::vec2 world, previous, current, extrapolation, presented, offset;
    bool local = false;
    bool running = true;
    float health = 0.0f, maximum = 10.0f;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float bar_x = 0.0f, bar_width = 0.0f;
};

glm::vec3 plain_frame(std::vector<PlainCharacter>& characters, float alpha, float decay, float seconds) {
    const float theta = 0.08f * std::sin(seconds * 2.0f * std::numbers::pi_v<float> * 8.0f);
    const glm::quat rocked = glm::angleAxis(theta, glm::vec3{0.0f, 0.0f, 1.0f});
    glm::vec3 camera{0.0f};
    for (PlainCharacter& c : characters) {
        glm::vec2 t = c.local ? c.previous * (1.0f - alpha) + c.current * alpha : c.world + c.extrapolation;
        c.offset *= decay;
        t += c.offset;
        c.presented = t;
        float z = c.translation.z;
        if (zandrel_subworld04::arena_slot_at(t)) z = -0.1f * t.y;
        c.translation = {t.x, t.y, z};
        c.rotation = c.running ? rocked : glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
        const float f = c.maximum > 0.0f ? std::clamp(c.health / c.maximum, 0.0f, 1.0f) : 0.0f;
        c.bar_x = (1.0f - f) * -0.4f;
        c.bar_width = 0.8f * f;
        if (c.local) camera = {t.x + 0.1f, t.y + 0.4f, 0.0f};
    }
    return camera;
}

void BM_PlaceCharactersAgainstPlainArrays(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    std::vector<PlainCharacter> plain(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        PlainCharacter& c = plain[static_cast<std::size_t>(i)];
        c.world = {110.0f + static_cast<float>(i % 16), 105.0f + static_cast<float>(i / 16)};
        c.previous = c.world;
        c.current = c.world + glm::vec2{0.05f, 0.0f};
        c.extrapolation = {0.02f, 0.01f};
        c.offset = i == 0 ? glm::vec2{0.3f, 0.0f} : glm::vec2{0.0f};
        c.local = i == 0;
        c.health = static_cast<float>(i % 10);
    }
    const float decay = std::exp2(-(1.0f / 60.0f) / 0.2f);
    Clock::duration ours{};
    Clock::duration anchor{};
    float seconds = 0.0f;
    for (auto _ : state) {
        auto start = Clock::now();
        scene.frame();
        ours += Clock::now() - start;

        seconds += 1.0f / 60.0f;
        start = Clock::now();
        benchmark::DoNotOptimize(plain_frame(plain, 0.5f, decay, seconds));
        anchor += Clock::now() - start;
        benchmark::ClobberMemory();
    }
    report_ratio(state, "systems_ms", std::chrono::duration<double, std::milli>(ours).count(), "plain_ms",
                 std::chrono::duration<double, std::milli>(anchor).count(), 3.0);
}
BENCHMARK(BM_PlaceCharactersAgainstPlainArrays)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
