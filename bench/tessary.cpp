// Costs of the drawing side's asset building: spawning every embedded character visual with its
// commands applied (target 8 ms for all 20, half a frame), placing, re-clipping and re-meshing 40 pupils
// (target 0.3 ms), and the icon and eye-collider builds; meshes and materials per visual are reported.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/ecs/world.hpp"
#include "zandrel_client/eyes/eye_geometry.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/subzandrel/object_icon.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_client/tessary/mesh.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace zandrel_client;

// Times four pieces of the client's asset building against one character library, which is built
// from the embedded documents on the first call and then shared read-only by the benchmarks.
// Documents that fail to load or convert end the process, so no figures appear for a partial cast.
// A Cast joins a world with the asset stores its visuals fill: the spawn benchmark makes a new one
// per iteration, while the pupil benchmark fills one before timing and copies the pupils out. The
// icon and eye-collider benchmarks need no world and work from the library alone.
const tessary::CharacterAssetLibrary& library() {
    static const tessary::CharacterAssetLibrary built = [] {
        auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
        if (!documents) {
            std::fprintf(stderr, "embedded documents do not load\n");
            std::abort();
        }
        auto made = tessary::library_from_documents(*documents);
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().debug().c_str());
            std::abort();
        }
        return std::move(made).value();
    }();
    return built;
}

// One world holding every character's visual, as a game with the whole cast on screen would.
struct Cast {
    engine::World world;
    engine::AssetStore<engine::Mesh> meshes;
    engine::AssetStore<engine::ColourMaterial> colours;
    engine::AssetStore<projection::ProjectionDepthMaterial> projections;

    void spawn_all() {
        // Each root is spawned in the world at once, while the rest of a visual goes through this
        // queue and is not there until the flush below.
        auto commands = world.commands();
        for (const auto& id : library().ids()) {
            const engine::Entity root = world.spawn();
            if (!tessary::spawn_character_visual(commands, root, {meshes, colours, projections}, library(),
                                                 id)) {
                std::fprintf(stderr, "%s does not spawn\n", std::string(id.text()).c_str());
                std::abort();
            }
        }
        // One flush applies the commands of the whole cast. Without it the spawn benchmark would
        // time little more than the queueing, and the pupil query would run before the queued work
        // had taken effect.
        world.flush();
    }
};

void BM_SpawnEveryCharacterVisual(benchmark::State& state) {
    // Asking for the ids here also builds the library if no earlier benchmark did, which keeps
    // parsing out of the timed loop.
    const std::size_t characters = library().ids().size();
    std::size_t meshes = 0, materials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration needs empty stores: spawning into a used Cast would add a second set of
        // visuals and inflate both the time and the counts. Construction happens while the timer
        // is paused.
        auto cast = std::make_unique<Cast>();
        state.ResumeTiming();
        cast->spawn_all();
        state.PauseTiming();
        // The sizes must be read before the reset destroys the stores. Each iteration overwrites
        // them with the totals of its own cast.
        meshes = cast->meshes.size();
        materials = cast->colours.size() + cast->projections.size();
        // Destroying the world and its assets falls in the pause, so only spawning is measured.
        // The timer must run again before the iteration ends, because the loop stops it itself
        // after the last one.
        cast.reset();
        state.ResumeTiming();
    }
    state.counters["characters"] = static_cast<double>(characters);
    // An average over the cast: 60 meshes for 20 characters would give 3. The material figure adds
    // both material stores before dividing.
    state.counters["meshes_per_visual"] = static_cast<double>(meshes) / static_cast<double>(characters);
    state.counters["materials_per_visual"] = static_cast<double>(materials) / static_cast<double>(characters);
}
BENCHMARK(BM_SpawnEveryCharacterVisual)->Unit(benchmark::kMillisecond);

// What the gaze does each frame to every pupil whose centre moved.
void BM_PlaceClipAndMeshFortyPupils(benchmark::State& state) {
    Cast cast;
    cast.spawn_all();
    std::vector<eyes::EyePupil> pupils;
    // The pupils are copied, so the timed loop reads a plain vector and neither queries nor
    // changes the world.
    for (auto [pupil] : cast.world.query<const eyes::EyePupil&>()) pupils.push_back(pupil);
    while (!pupils.empty() && pupils.size() < 40) pupils.push_back(pupils[pupils.size() % pupils.size()]);
    // Cuts a larger set down to 40. With no pupils at all the vector stays empty, and the counter
    // then reports 0.
    pupils.resize(std::min<std::size_t>(pupils.size(), 40));
    const glm::mat4 world(1.0f);
    float angle = 0.0f;
    for (auto _ : state) {
        for (const eyes::EyePupil& pupil : pupils) {
            // The angle moves on by 0.37 radians for each pupil and is not reset between
            // iterations. Forty pupils advance it by 14.8 radians, which is not a whole number of
            // turns, so a pupil gets a new gaze direction on the next pass.
            angle += 0.37f;
            // The gaze direction gives the pupil's centre, the centre gives the clipped outline,
            // and the outline becomes the mesh. The world matrix is the identity, so it adds no
            // turn or offset.
            const eyes::Point centre =
                pupil.position_for_world_gaze({std::cos(angle), std::sin(angle)}, world);
            engine::Mesh mesh = tessary::pupil_mesh(pupil.clipped_geometry(centre));
            benchmark::DoNotOptimize(mesh);
        }
    }
    state.counters["pupils"] = static_cast<double>(pupils.size());
}
BENCHMARK(BM_PlaceClipAndMeshFortyPupils)->Unit(benchmark::kMicrosecond);

void BM_CharacterIcons(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& id : library().ids()) {
            // The lookup is dereferenced unchecked, which relies on every id in the library having
            // a character in its content.
            auto icon = subzandrel::ObjectIcon::from_manifest(*library().content.character(id), id.text());
            benchmark::DoNotOptimize(icon);
        }
    }
    state.counters["icons"] = static_cast<double>(library().ids().size());
}
BENCHMARK(BM_CharacterIcons)->Unit(benchmark::kMicrosecond);

void BM_EyeColliders(benchmark::State& state) {
    // The eye regions are gathered before timing, so the loop pays for neither the lookups nor the
    // name comparisons. The pointers stay valid because they point into the static library, which
    // is never modified.
    std::vector<const zandrel_content::manifest::RuntimeRegionMesh*> regions;
    for (const auto& id : library().ids())
        for (const auto& c : library().content.character(id)->components)
            if ((c.name == "eye_left" || c.name == "eye_right") && c.closed_region_mesh)
                regions.push_back(&*c.closed_region_mesh);
    for (auto _ : state) {
        for (const auto* region : regions) {
            auto collider = eyes::EyeCollider::from_region_mesh(region->vertices, region->indices,
                                                                library().pupil_area_ratio,
                                                                library().pupil_collision_radius);
            benchmark::DoNotOptimize(collider);
        }
    }
    state.counters["colliders"] = static_cast<double>(regions.size());
}
BENCHMARK(BM_EyeColliders)->Unit(benchmark::kMicrosecond);

}  // namespace
