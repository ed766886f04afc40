// Arena maps and visuals follow the replicated instances: stale slots go first (ascending), then missing
// ones are built (ascending), each build making its own ground mesh and materials that leave with it.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/arena/arena.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/tessary/prop_template.hpp"

namespace zandrel_client::arena {
namespace {

// Overworld tiles become this many metres in an arena.
constexpr float kMetresPerTile = 4.0f;

using Room = std::pair<std::int32_t, std::int32_t>;

}  // namespace

// Spawns the ground first, then one root per tree, each tagged with the map's slot so that
// sync_arenas and cleanup_arenas can find it. When the tree asset or its template fails, the
// function returns early with the ground already spawned, and sync_arenas still stores the map, so
// the trees are not tried again while that slot keeps its room.
void spawn_arena_visuals(engine::Commands& commands, const zandrel_subworld04::Subworld04Map& map,
                         const tessary::CharacterAssetLibrary& library, ArenaStores stores) {
    // The map is placed by its middle, so half its size leads to the low corner: 40 by 20 centred
    // on (100, 50) gives (80, 40).
    const glm::vec2 corner =
        map.center - glm::vec2{static_cast<float>(map.width) / 2.0f, static_cast<float>(map.height) / 2.0f};
    const auto room_x = static_cast<std::int32_t>(map.room_x);
    const auto room_y = static_cast<std::int32_t>(map.room_y);
    const ground::GroundMeshes mesh =
        ground::build_ground(ground::GroundKey::of_room(room_x, room_y), stores.meshes);
    // Tile size and corner here are the same values that spawn_arena_ground gets below; change
    // them together.
    const ground::GroundMaterials material = ground::GroundMaterials::with_tiles(
        stores.ground_materials, {kMetresPerTile, corner.x, corner.y, 0.0f});
    const engine::Entity ground =
        ground::spawn_arena_ground(commands, corner.x, corner.y, kMetresPerTile, mesh, material);
    // Without this tag the ground would outlive its arena, since despawning searches by
    // ArenaVisual.
    commands.insert(ground, ArenaVisual{map.slot});

    const auto* tree = library.prop("tree");
    if (tree == nullptr) {
        engine::log::error(kLogTarget, "cannot render arena trees: no tree Asset");
        return;
    }
    // One template per arena serves all its trees, as do the two materials below.
    auto made = tessary::PropTemplate::create(*tree, stores.meshes);
    if (!made) {
        engine::log::error(kLogTarget, {{"error", made.error().text()}}, "cannot render arena trees");
        return;
    }
    const auto fill = stores.colour_materials.add(paper::fill_material());
    const auto contour = stores.colour_materials.add(paper::contour_material());
    for (const zandrel_subworld04::ArenaTree& t : map.trees) {
        // Depth follows y: a tree at y = 10 gets z = -1 and one at y = 20 gets z = -2, so the
        // lower tree has the greater z.
        const engine::Entity root =
            commands
                .spawn(ArenaVisual{map.slot},
                       engine::Transform::from_xyz(t.position.x, t.position.y, -0.1f * t.position.y),
                       engine::Visibility::Inherited)
                .id();
        made->spawn(commands, root, fill, contour);
    }
}

void sync_arenas(engine::Query<const zandrel_world_data::subworld::ArenaInstance&> instances,
                 engine::Query<engine::Entity, const ArenaVisual&> visuals,
                 engine::Res<tessary::CharacterAssetLibrary> library,
                 engine::ResMut<zandrel_subworld04::Arenas> arenas, engine::Commands commands,
                 engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                 engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
                 engine::ResMut<engine::AssetStore<ground::GroundMaterial>> ground_materials) {
    // Keyed by slot, so if two instances share a slot the one read last decides the room.
    std::map<std::uint16_t, Room> wanted;
    for (auto [instance] : instances) wanted[instance.slot] = {instance.room_x, instance.room_y};

    // Slots are collected first because removing them inside the loop would change the container
    // being walked.
    std::vector<std::uint16_t> stale;
    for (const auto& [slot, map] : arenas.get().maps()) {
        const auto it = wanted.find(slot);
        // A changed room counts as stale too: slot 3 going from room (1, 2) to (1, 3) is removed
        // here and built again by the last loop in the same call.
        if (it == wanted.end() ||
            it->second != Room{static_cast<std::int32_t>(map.room_x), static_cast<std::int32_t>(map.room_y)})
            stale.push_back(slot);
    }
    for (const std::uint16_t slot : stale) arenas->remove(slot);
    if (!stale.empty()) {
        // This must come before the build loop, otherwise a slot rebuilt for another room would
        // lose its new visuals to the same tag search.
        for (auto [entity, visual] : visuals) {
            if (std::find(stale.begin(), stale.end(), visual.slot) != stale.end())
                commands.despawn_with_descendants(entity);
        }
    }

    for (const auto& [slot, room] : wanted) {
        if (arenas.get().contains(slot)) continue;
        zandrel_subworld04::Subworld04Map map = zandrel_subworld04::Subworld04Map::from_room(
            slot, static_cast<std::uint32_t>(room.first), static_cast<std::uint32_t>(room.second));
        // The visuals read the map, so they are spawned before the map is moved into the store.
        spawn_arena_visuals(commands, map, *library, {*meshes, *colour_materials, *ground_materials});
        arenas->insert(std::move(map));
    }
}

// Despawns the visuals of every slot, then resets the store so that the next sync_arenas builds
// all wanted arenas afresh.
void cleanup_arenas(engine::Query<engine::Entity, engine::With<ArenaVisual>> visuals,
                    engine::ResMut<zandrel_subworld04::Arenas> arenas, engine::Commands commands) {
    for (auto [entity] : visuals) commands.despawn_with_descendants(entity);
    if (arenas.get().empty()) return;
    *arenas = zandrel_subworld04::Arenas{};
}

}  // namespace zandrel_client::arena
