// Renderer costs without GL: transform propagation beside a plain array walk of the same products, and the
// frame preparation (visibility, sorting, uniform packing) of 5,000 draw items.
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Both transform benchmarks share these sizes, so their items per second compare directly. 10,000
// is not a multiple of six: there are 1,666 full chains and a last one of four entities, 1,667
// roots in all.
constexpr int kEntities = 10'000;
constexpr int kDepth = 6;

// The transform depends on nothing but the index, so both benchmarks multiply the same matrices.
// The moduli have no common factor, so a combination comes back after 97 × 13 × 7 = 8,827 indices.
// For i = 100 the remainders are 3, 9 and 2: x is 0.03, the angle 0.009 radians and the scale
// 1.0002.
engine::Transform wobble(int i) {
    engine::Transform t = engine::Transform::from_xyz(0.01f * static_cast<float>(i % 97), 0.5f, 0.001f);
    t.rotation = glm::angleAxis(0.001f * static_cast<float>(i % 13), glm::vec3(0, 0, 1));
    t.scale = glm::vec3(1.0f + 0.0001f * static_cast<float>(i % 7));
    return t;
}

// Chains of six: every entity has a parent except each chain's root.
void BM_PropagateTransforms(benchmark::State& state) {
    engine::World world;
    engine::Entity parent;
    for (int i = 0; i < kEntities; ++i) {
        const engine::Entity e = world.spawn_with(wobble(i), engine::GlobalTransform{});
        // `parent` is the entity spawned just before. A root skips the link but is still stored as
        // `parent` below, so entity 6 starts a chain and entity 7 hangs from it.
        if (i % kDepth != 0) world.set_parent(e, parent);
        parent = e;
    }
    // The hierarchy is built once, outside the timing, and no local transform is written between
    // passes.
    for (auto _ : state) {
        engine::propagate_transforms(world);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_PropagateTransforms)->Unit(benchmark::kMicrosecond);

// The anchor: the same matrix products over arrays in parent-first order.
void BM_PlainArrayWalk(benchmark::State& state) {
    std::vector<engine::Transform> locals;
    std::vector<int> parents;
    for (int i = 0; i < kEntities; ++i) {
        locals.push_back(wobble(i));
        // -1 marks a root. Any other parent is the index before, so entity 7 gets 6 and entity 12
        // gets -1.
        parents.push_back(i % kDepth != 0 ? i - 1 : -1);
    }
    std::vector<glm::mat4> globals(kEntities);
    for (auto _ : state) {
        // The walk must run forwards: a child reads its parent's global matrix, which has to be
        // written earlier in this same pass. In the other direction it would read the result of
        // the pass before.
        for (int i = 0; i < kEntities; ++i) {
            const glm::mat4 local = locals[static_cast<std::size_t>(i)].matrix();
            const int p = parents[static_cast<std::size_t>(i)];
            globals[static_cast<std::size_t>(i)] =
                p < 0 ? local : globals[static_cast<std::size_t>(p)] * local;
        }
        // Nothing else reads the results, so these two calls keep the compiler from dropping the
        // stores.
        benchmark::DoNotOptimize(globals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_PlainArrayWalk)->Unit(benchmark::kMicrosecond);

// Two triangles share the diagonal from corner 0 to corner 2, both wound counter-clockwise. The v
// coordinate runs against y, so the bottom edge has v = 1.
engine::Mesh quad_mesh(float size) {
    engine::Mesh m;
    m.positions = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// 5,000 mesh entities over 40 meshes and 20 materials (half blended) in a 15 × 9.375 view, a third of them
// outside it; the frame's visibility, per-camera lists, transparent sort and matrix packing.
void BM_PrepareFrame5000(benchmark::State& state) {
    engine::App app;
    engine::WindowPlugin window;
    window.headless = true;
    (void)window.try_build(app);
    app.add_plugins(engine::RenderPlugin{.headless = true});
    engine::World& world = app.world();
    engine::OrthoProjection projection;
    projection.extent = engine::ViewExtent::Height(9.375f);
    world.spawn_with(engine::RenderCamera{}, projection, engine::Transform{});
    auto& meshes = *world.resource<engine::AssetStore<engine::Mesh>>();
    auto& materials = *world.resource<engine::AssetStore<engine::ColourMaterial>>();
    std::vector<engine::AssetHandle<engine::Mesh>> mesh_handles;
    std::vector<engine::AssetHandle<engine::ColourMaterial>> material_handles;
    for (int i = 0; i < 40; ++i)
        mesh_handles.push_back(meshes.add(quad_mesh(0.2f + 0.01f * static_cast<float>(i))));
    // Even indices are opaque and odd ones have alpha 0.5, which gives the transparent sort half
    // of the items.
    for (int i = 0; i < 20; ++i)
        material_handles.push_back(materials.add(
            engine::ColourMaterial::of(engine::Colour::linear(0.5f, 0.5f, 0.5f, i % 2 == 0 ? 1.0f : 0.5f))));
    // A grid of 100 columns and 50 rows, wider and higher than the view. The integer division i /
    // 100 picks the row: i = 250 is column 50 of row 2, at x = 0 and y = -5.52.
    for (int i = 0; i < 5000; ++i) {
        const float x = -11.0f + 22.0f * static_cast<float>(i % 100) / 100.0f;
        const float y = -6.0f + 12.0f * static_cast<float>(i / 100) / 50.0f;
        // 20 divides 40, so a mesh meets the same material each time: mesh 25 goes with material
        // 5. Lower rows get a larger z, from 0.6 at y = -6.
        world.spawn_with(engine::Mesh2d{mesh_handles[static_cast<std::size_t>(i % 40)]},
                         engine::ColourMaterial2d{material_handles[static_cast<std::size_t>(i % 20)]},
                         engine::Transform::from_xyz(x, y, -0.1f * y));
    }
    // One update with no time passing keeps the app's first-update work out of the loop below.
    app.update_by(engine::Duration{0});
    engine::FramePlan plan;
    for (auto _ : state) {
        engine::compute_visibility(world);
        engine::prepare_frame(world, plan);
        benchmark::DoNotOptimize(plan.packed.data());
    }
    // The count comes from the plan of the last iteration; at(0) throws if the plan holds no
    // camera.
    state.counters["drawn"] =
        static_cast<double>(plan.cameras.at(0).opaque.size() + plan.cameras.at(0).transparent.size());
    const engine::Mesh quad = quad_mesh(1.0f);
    state.counters["mesh_gpu_bytes"] = static_cast<double>(quad.gpu_bytes());
    state.counters["mesh_cpu_bytes"] = static_cast<double>(sizeof(engine::Mesh) + quad.gpu_bytes());
}
BENCHMARK(BM_PrepareFrame5000)->Unit(benchmark::kMicrosecond);

}  // namespace
