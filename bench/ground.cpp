// Costs of the ground: the paper's mip chain as start-up builds it, the texture generator's drawing time per
// texture and for the whole build step, a room's mesh per key, and the offscreen pass at its reduced scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "blades.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"
#include "png.hpp"
#include "ratio.hpp"
#include "surfaces.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/textures/embedded_textures.hpp"

namespace {

// --- paper ---------------------------------------------------------------------------------------------

// The decoded 1254 × 1254 paper; the copy handed to each run is made outside the timing.
void BM_PaperMipChain(benchmark::State& state) {
    auto decoded =
        engine::decode_png(zandrel_client::textures::white_paper_png(), engine::ImageEncoding::Srgb);
    if (!decoded) {
        state.SkipWithError("the built-in paper does not decode");
        return;
    }
    const engine::Image paper = std::move(decoded).value();
    for (auto _ : state) {
        state.PauseTiming();
        engine::Image copy = paper;
        state.ResumeTiming();
        engine::Image chained = zandrel_client::paper::with_mip_chain(std::move(copy));
        benchmark::DoNotOptimize(chained.levels.data());
        state.PauseTiming();
        chained = {};  // freeing the chain is not part of building it
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_PaperMipChain)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- texgen --------------------------------------------------------------------------------------------

template <class Draw>
void run_texgen(benchmark::State& state, Draw draw) {
    for (auto _ : state) {
        auto out = draw();
        benchmark::DoNotOptimize(&out);
    }
}

void BM_TexgenPaper(benchmark::State& state) { run_texgen(state, texgen::paper); }
void BM_TexgenDirt(benchmark::State& state) { run_texgen(state, texgen::dirt); }
void BM_TexgenWash(benchmark::State& state) { run_texgen(state, texgen::wash); }
void BM_TexgenGrass(benchmark::State& state) { run_texgen(state, texgen::grass); }
void BM_TexgenUnderstory(benchmark::State& state) { run_texgen(state, texgen::understory); }

// What the build step does: every texture drawn and encoded as PNG.
void BM_TexgenAllWithPng(benchmark::State& state) {
    run_texgen(state, [] {
        std::size_t bytes = 0;
        for (const texgen::NamedTexture& t : texgen::all_textures())
            bytes += texgen::encode_png(t.raster).size();
        return bytes;
    });
}

BENCHMARK(BM_TexgenPaper)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenDirt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenWash)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenGrass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenUnderstory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenAllWithPng)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// --- ground mesh and pass ------------------------------------------------------------------------------

namespace {

// One room's mesh from its key, as the room visuals build it on a cache miss; the keys of a row of rooms
// are read from the map beforehand.
void BM_BuildGroundPerKey(benchmark::State& state) {
    std::vector<zandrel_client::ground::GroundKey> keys;
    for (std::int32_t x = 40; x < 56; ++x) keys.push_back(zandrel_client::ground::GroundKey::of_room(x, 50));
    engine::AssetStore<engine::Mesh> meshes;
    std::size_t next = 0;
    for (auto _ : state) {
        {
            const auto built = zandrel_client::ground::build_ground(keys[next], meshes);
            benchmark::DoNotOptimize(built.triangles);
        }
        meshes.flush();  // the end of frame frees the dropped mesh, so the store stays one mesh large
        next = (next + 1) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_BuildGroundPerKey)->Unit(benchmark::kMicrosecond);

// The Overworld ground through the pass on a 1012 × 572 viewport at the default view (13 tiles high, 44
// pixels a tile); needs a display (xvfb-run).
class PassScene {
  public:
    static constexpr std::uint32_t kWidth = 1012, kHeight = 572;
    engine::App app;

    bool open(benchmark::State& state) {
        if (std::getenv("DISPLAY") == nullptr) {
            state.SkipWithError("no display: run under xvfb-run");
            return false;
        }
        engine::WindowPlugin window;
        window.primary.width = kWidth;
        window.primary.height = kHeight;
        window.primary.resizable = false;
        window.primary.present_mode = engine::PresentMode::Immediate;
        if (!window.try_build(app)) {
            state.SkipWithError("no window");
            return false;
        }
        app.add_plugins(engine::RenderPlugin{});
        app.add_plugins(zandrel_client::ground::GroundPlugin{});
        app.add_plugins(zandrel_client::ground_pass::GroundPassPlugin{});
        engine::World& world = app.world();
        world.insert_resource(
            zandrel_client::subzandrel::ActiveView{{}, {}, {zandrel_world_data::subworld::SubworldId{1}}});

        // Room (50, 50) fills the view (13 tiles high, 23 wide at this aspect); its neighbours frame it.
        const auto materials = zandrel_client::ground::GroundMaterials::create(
            *world.resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>());
        engine::Commands commands = world.commands();
        for (std::int32_t y = 49; y <= 51; ++y)
            for (std::int32_t x = 49; x <= 51; ++x) {
                const auto meshes =
                    zandrel_client::ground::build_ground(zandrel_client::ground::GroundKey::of_room(x, y),
                                                         *world.resource<engine::AssetStore<engine::Mesh>>());
                zandrel_client::ground::spawn_ground(commands, 100.0f + 23.0f * static_cast<float>(x),
                                                     100.0f + 13.0f * static_cast<float>(y), meshes,
                                                     materials, engine::LayerMask::of({1}));
            }
        world.flush();
        engine::RenderCamera camera;
        camera.viewport = engine::Viewport{{0u, 0u}, {kWidth, kHeight}};
        engine::OrthoProjection projection;
        projection.extent = engine::ViewExtent::Height(13.0f);
        world.spawn_with(camera, projection,
                         engine::Transform::from_xyz(23.0f * 50 + 111.5f, 13.0f * 50 + 106.5f, 0.0f),
                         engine::LayerMask::of({1}), zandrel_client::presentation::PresentationCamera{});
        return true;
    }

    void frame() { app.update_by(engine::Duration{16'666'667}); }
    // The mean of `frames` frames in milliseconds.
    double block(int frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
               frames;
    }
};

// At the default scale 0.67 against the anchor 1.0 in the same run, frames alternating in blocks.
void BM_GroundPassScaleAgainstFull(benchmark::State& state) {
    PassScene scene;
    if (!scene.open(state)) return;
    constexpr int kBlock = 5;
    const auto block = [&](float scale) {
        scene.app.world().resource<zandrel_client::ground_pass::GroundPass>()->scale = scale;
        scene.frame();  // the new image and first use stay out of the timing
        return scene.block(kBlock);
    };
    block(1.0f);
    double reduced = 0.0, full = 0.0, floor = 0.0;
    for (auto _ : state) {
        full += block(1.0f);
        reduced += block(0.67f);
        floor += block(0.01f);
    }
    report_ratio(state, "ms_at_0.67", reduced, "ms_at_1.0", full, 0.55);
    // What does not shrink with the scale (clear, overlay sprite, grid, present), for reading the ratio.
    state.counters["ms_at_0.01"] = floor / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GroundPassScaleAgainstFull)->Unit(benchmark::kMillisecond)->Iterations(4);

// The ground's shader forms as chosen per draw against the wind's full search on every draw, at the default
// view and scale, frames alternating in blocks: what the choice saves. The ground draws get a copy of their
// material of their own, whose choice is switched between the blocks.
void BM_GroundFormsAgainstFullSearch(benchmark::State& state) {
    PassScene scene;
    if (!scene.open(state)) return;
    scene.frame();
    engine::World& world = scene.app.world();
    auto& customs = *world.resource<engine::AssetStore<engine::CustomMaterial>>();
    std::optional<engine::AssetHandle<engine::CustomMaterial>> own;
    std::vector<engine::Entity> grounds;
    for (auto [e, custom] : world.query<engine::Entity, const engine::CustomMaterial2d&,
                                        engine::With<zandrel_client::ground::GroundSurface>>()) {
        if (!own) own = customs.add(*customs.get(custom.material));
        grounds.push_back(e);
    }
    if (!own) {
        state.SkipWithError("no ground was drawn");
        return;
    }
    for (const engine::Entity e : grounds) {
        world.remove<zandrel_client::materials::Material2d<zandrel_client::ground::GroundMaterial>>(e);
        world.insert(e, engine::CustomMaterial2d{*own});
    }
    const auto chosen = customs.get(*own)->draw_variant;
    constexpr int kBlock = 5;
    const auto block = [&](bool choose) {
        customs.get_mut(*own)->draw_variant = choose ? chosen : nullptr;
        scene.frame();  // a new program's first use stays out of the timing
        return scene.block(kBlock);
    };
    block(false);
    double with_forms = 0.0, searching = 0.0;
    for (auto _ : state) {
        searching += block(false);
        with_forms += block(true);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms_with_forms"] = with_forms / n;
    state.counters["ms_full_search"] = searching / n;
    state.counters["ratio"] = with_forms / searching;
}
BENCHMARK(BM_GroundFormsAgainstFullSearch)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
