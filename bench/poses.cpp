// The post-update pose systems (gaze, mage tint and beams, status pose, hammer pose) over 1, 16 and 64
// characters, and the gaze's cost for pupils that stay still against pupils that turn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "../apps/client/tests/pose_scene.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "ratio.hpp"
#include "zandrel_client/hammer/hammer_pose.hpp"
#include "zandrel_client/mage/mage.hpp"
#include "zandrel_client/pose/pose.hpp"
#include "zandrel_client/tessary/character_visual.hpp"

namespace {

using namespace zandrel_client;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::combat::WeaponAimState;

constexpr engine::Duration kFrame{16'666'667};

using pose_scene::embedded;

using ProjectionStore = engine::AssetStore<projection::ProjectionDepthMaterial>;

// Characters of the cast in turn (the Hammerer and the mage among every three), their visuals built, with
// the pose systems of a game frame's post-update; frame k sets every state from k alone, so each size
// runs the same frames.
struct Scene {
    engine::App app;
    std::vector<engine::Entity> characters;
    std::vector<std::string> keys;

    Scene(int n, bool all_systems) {
        const pose_scene::EmbeddedDocuments& d = embedded();
        app.init_resource<engine::AssetStore<engine::Mesh>>();
        app.init_resource<engine::AssetStore<engine::ColourMaterial>>();
        app.init_resource<ProjectionStore>();
        app.insert_resource(d.rules.life);
        app.insert_resource(d.rules.mage_attack);
        app.insert_resource(*hammer::HammerPresentationRules::from_design(d.documents.design.hammer, 60,
                                                                          d.rules.hammer_attack));
        app.world().resource<engine::FixedTime>()->set_timestep(kFrame);
        if (all_systems)
            app.add_systems(engine::PostUpdate,
                            engine::chain(engine::system<pose::apply_eye_gaze>(),
                                          engine::system<mage::apply_mage_eye_charge>(),
                                          engine::system<mage::sync_mage_beam_visuals>(),
                                          engine::system<pose::apply_character_status_presentation>(),
                                          engine::system<hammer::apply_hammer_pose>()));
        else
            app.add_systems(engine::PostUpdate, engine::system<pose::apply_eye_gaze>());

        const auto ids = d.library.ids();
        engine::World& world = app.world();
        for (int i = 0; i < n; ++i) {
            const std::string key = i % 3 == 0 ? "hammerer"
                                    : i % 3 == 1
                                        ? "mage"
                                        : std::string(ids[static_cast<std::size_t>(i) % ids.size()].text());
            const engine::Entity e =
                world.spawn_with(engine::Transform::from_xyz(static_cast<float>(i % 8) * 2.0f,
                                                             static_cast<float>(i / 8) * 2.0f, 0.0f),
                                 GazeDirection{1.0f, 0.0f}, WeaponAimState{}, HammerAttackState{},
                                 MageAttackState{}, zandrel_world_data::life::CharacterLifeState::Alive,
                                 zandrel_world_data::status::StatusEffectState{});
            pose_scene::spawn_visual(world, e, key);
            characters.push_back(e);
            keys.push_back(key);
        }
        app.update_by(kFrame);
    }

    // Gazes turn (or stay), mages charge, hammers run through their attack, one in five is knocked down.
    void set_frame(std::uint64_t k, bool turning) {
        engine::World& world = app.world();
        const auto& hammer_rules = embedded().rules.hammer_attack;
        const std::uint32_t cycle = hammer_rules.maximum_charge_ticks + hammer_rules.swing_ticks +
                                    hammer_rules.embedded_ticks + hammer_rules.recovery_ticks + 30;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const engine::Entity e = characters[i];
            const float a = turning ? 0.05f * static_cast<float>(k) + static_cast<float>(i) : 0.0f;
            *world.get_mut<GazeDirection>(e) = {std::cos(a), std::sin(a)};
            world.get_mut<WeaponAimState>(e)->angle_radians = a;
            if (keys[i] == "mage") {
                MageAttackState& m = *world.get_mut<MageAttackState>(e);
                m.phase = MageAttackPhase::Charging;
                m.charge_ticks = static_cast<std::uint32_t>(k % 90);
            }
            if (keys[i] == "hammerer") {
                HammerAttackState& h = *world.get_mut<HammerAttackState>(e);
                std::uint32_t t = static_cast<std::uint32_t>((k + i * 37) % cycle);
                h.direction = {std::cos(a), std::sin(a)};
                h.impact_point = {static_cast<float>(i % 8) * 2.0f + 0.8f, static_cast<float>(i / 8) * 2.0f};
                const std::pair<HammerAttackPhase, std::uint32_t> spans[] = {
                    {HammerAttackPhase::Charging, hammer_rules.maximum_charge_ticks},
                    {HammerAttackPhase::Swing, hammer_rules.swing_ticks},
                    {HammerAttackPhase::Embedded, hammer_rules.embedded_ticks},
                    {HammerAttackPhase::Recovery, hammer_rules.recovery_ticks}};
                h.phase = HammerAttackPhase::Idle;
                h.phase_ticks = t;
                for (const auto& [phase, length] : spans) {
                    if (t < length) {
                        h.phase = phase;
                        h.phase_ticks = t;
                        if (phase == HammerAttackPhase::Charging) h.charge_ticks = t;
                        break;
                    }
                    t -= length;
                }
            }
            world.get_mut<zandrel_world_data::status::StatusEffectState>(e)->knockdowned_ticks =
                (i + k / 30) % 5 == 0 ? 10u : 0u;
        }
    }
    void run() {
        engine::World& world = app.world();
        world.run_schedule(engine::PostUpdate);
        // The renderer would take these each frame; unread they would pile up.
        world.resource<engine::AssetStore<engine::Mesh>>()->flush();
        world.resource<engine::AssetStore<engine::ColourMaterial>>()->flush();
        world.resource<ProjectionStore>()->flush();
    }
};

void BM_PosePostUpdate(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), true);
    std::uint64_t k = 0;
    for (auto _ : state) {
        scene.set_frame(k++ % 600, true);
        scene.run();
    }
    state.counters["characters"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PosePostUpdate)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Still pupils cost their placement only; turning ones also re-cut and replace their mesh.
void BM_EyeGazeStillAgainstTurning(benchmark::State& state) {
    Scene still(64, false);
    Scene turning(64, false);
    still.set_frame(0, false);
    still.run();
    constexpr int kBlock = 20;
    std::uint64_t k = 0;
    const auto block = [&](Scene& scene, bool turn) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
            scene.set_frame(k++ % 600, turn);
            scene.run();
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
               kBlock;
    };
    double still_us = 0.0, turning_us = 0.0;
    for (auto _ : state) {
        turning_us += block(turning, true);
        still_us += block(still, false);
    }
    report_ratio(state, "still_us", still_us, "turning_us", turning_us, 0.2);
}
BENCHMARK(BM_EyeGazeStillAgainstTurning)->Unit(benchmark::kMillisecond);

}  // namespace
