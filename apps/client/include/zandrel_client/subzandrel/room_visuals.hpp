// The Overworld drawn room by room around the active view: ground, objects as icons or flat rectangles,
// and the test-mode dot; meshes cached by room content, nearest rooms first, 120 per frame when zoomed out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/frame_stats/telemetry_event.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"
#include "zandrel_client/subzandrel/object_icon.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_client/tessary/asset_library.hpp"

namespace zandrel_client::subzandrel {

using ground::RenderedRoom;

// Tiles per room, and the most rooms one frame builds in the flat detail level.
inline constexpr std::size_t kRoomTiles = 23 * 13;
inline constexpr std::size_t kFlatBuildsPerFrame = 120;

// The object on each tile of a room, row by row from its southern row, west to east.
using ObjectList = std::vector<std::optional<std::string_view>>;
struct ObjectListHash {
    std::size_t operator()(const ObjectList& list) const;
};

// The room's tile objects from the world map.
ObjectList object_list(RoomCoord room);

struct RoomMesh {
    engine::AssetHandle<engine::Mesh> mesh;
    std::uint32_t triangles = 0;
};

// On a room's flat-object entity built for the icon level; shown when zoomed out to the flat level.
struct RoomFlatObjects {
    friend bool operator==(const RoomFlatObjects&, const RoomFlatObjects&) = default;
};
// On a room's icon blocks; hidden in the flat level.
struct RoomObjectIcons {
    friend bool operator==(const RoomObjectIcons&, const RoomObjectIcons&) = default;
};

struct RoomMaterials {
    ground::GroundMaterials ground;
    engine::AssetHandle<engine::ColourMaterial> objects;  // white: the vertex colours show
    engine::AssetHandle<engine::Mesh> dot_mesh;
    engine::AssetHandle<engine::ColourMaterial> dot_material;
};

struct RoomTemplate {
    std::optional<RoomMesh> flat_mesh;
    std::vector<RoomMesh> blocks;  // one per non-empty block of 5 × 3 tiles, in block order
};

using IconCache = std::map<std::string, std::optional<ObjectIcon>, std::less<>>;

struct DrawnRoom {
    std::vector<engine::Entity> entities;  // in spawn order
    bool icons = false;                    // built for the icon level
    // The room's ground, the same at every level: a redraw at the other level draws it again without
    // working out the grass around the room anew.
    ground::GroundMeshes ground;
};

struct RoomVisuals {
    std::optional<RoomMaterials> materials;
    std::map<RoomCoord, DrawnRoom> rooms;
    std::unordered_map<ObjectList, std::optional<RoomMesh>, ObjectListHash> flat_meshes;
    IconCache icons;
    std::unordered_map<ObjectList, RoomTemplate, ObjectListHash> templates;
    std::unordered_map<ground::GroundKey, ground::GroundMeshes, ground::GroundKeyHash> grounds;
    bool pending = false;      // the last build stopped at the per-frame limit
    bool flat_detail = false;  // the level the last build was made for
};

// One rectangle per run of equal objects along a row, in tile units from the room's corner; none for a
// room without objects.
std::optional<RoomMesh> flat_objects(const ObjectList& list, engine::AssetStore<engine::Mesh>& meshes);

// One merged icon mesh per non-empty block of 5 × 3 tiles, blocks ordered by column then row; an object
// without an icon is drawn as a unit square.
std::vector<RoomMesh> build_template(const ObjectList& list, IconCache& icons,
                                     const tessary::CharacterAssetLibrary& library,
                                     engine::AssetStore<engine::Mesh>& meshes);

// Switches the far and flat detail levels with hysteresis and swaps icon and flat visibility at once.
void apply_view_detail(engine::ResMut<ViewZoom> zoom,
                       engine::Query<engine::Mut<engine::Visibility>, engine::Option<const RoomObjectIcons&>,
                                     engine::Option<const RoomFlatObjects&>>
                           room_objects);

// Builds the rooms within reach of the active view and drops those beyond it, on a change of the view or
// detail level and while a build is pending.
void rebuild_room_visuals(engine::Res<ActiveView> view, engine::Res<ViewZoom> zoom,
                          engine::Res<tessary::CharacterAssetLibrary> library,
                          engine::ResMut<RoomVisuals> visuals,
                          engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                          engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
                          engine::ResMut<engine::AssetStore<ground::GroundMaterial>> ground_materials,
                          engine::Commands commands,
                          engine::MessageWriter<frame_stats::TelemetryEvent> telemetry);

// On leaving the game screen: every room and Ankh entity goes, the caches stay.
void cleanup_grid_visuals(engine::Query<engine::Entity, engine::With<RenderedRoom>> rooms,
                          engine::Query<engine::Entity, engine::With<RenderedAnkh>> ankhs,
                          engine::Commands commands, engine::ResMut<ActiveView> view,
                          engine::ResMut<RoomVisuals> visuals);

}  // namespace zandrel_client::subzandrel
