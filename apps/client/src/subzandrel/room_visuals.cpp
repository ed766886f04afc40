// The room-visual systems: the detail levels from the zoom, the nearest-first build around the active room
// with its "rooms" record, and the clean-up when the game screen is left.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/ecs/ecs.hpp"
#include "engine/render/transform.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_client/tessary/mesh.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace zandrel_client::subzandrel {
namespace {

constexpr std::int64_t kLastRoom = 99;
constexpr std::uint32_t kDotSegments = 24;
// The flat objects lie just behind the icons, and the dot lies in front of both.
constexpr float kFlatDepth = -9.9f;
constexpr float kIconDepth = -9.8f;
constexpr float kDotDepth = 0.6f;

engine::LayerMask overworld_layer() { return engine::LayerMask::of({kOverworldLayer}); }

engine::ColourMaterial opaque(engine::Colour colour) {
    engine::ColourMaterial material = engine::ColourMaterial::of(colour);
    material.alpha_mode = engine::AlphaMode::Opaque;
    return material;
}

engine::Mesh dot_mesh() {
    std::vector<glm::vec2> points{{0.5f, 0.5f}};
    for (std::uint32_t i = 0; i < kDotSegments; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kDotSegments;
        points.emplace_back(0.5f + 0.45f * static_cast<float>(std::cos(angle)),
                            0.5f + 0.45f * static_cast<float>(std::sin(angle)));
    }
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 1; i < kDotSegments; ++i) indices.insert(indices.end(), {0, i, i + 1});
    // The loop makes one triangle fewer than there are segments; this one closes the circle by
    // returning to the first rim point. That makes kDotSegments triangles, the number reported
    // when the dot is spawned.
    indices.insert(indices.end(), {0, kDotSegments, 1});
    return tessary::flat_world_mesh(points, indices);
}

RoomMaterials create_materials(engine::AssetStore<engine::Mesh>& meshes,
                               engine::AssetStore<engine::ColourMaterial>& colours,
                               engine::AssetStore<ground::GroundMaterial>& grounds) {
    return RoomMaterials{ground::GroundMaterials::create(grounds),
                         colours.add(opaque(engine::Colour::linear(1.0f, 1.0f, 1.0f, 1.0f))),
                         meshes.add(dot_mesh()),
                         colours.add(opaque(engine::Colour::srgb(0.95f, 0.1f, 0.1f)))};
}

// Collects the ids of everything spawned for one room. They end up in its DrawnRoom, which is how
// the room is despawned later.
struct Spawner {
    engine::Commands& commands;
    const RoomMaterials& materials;
    std::vector<engine::Entity> entities;

    // The markers decide whether apply_view_detail may switch the entity's visibility; an entity
    // with neither is left alone.
    void objects(glm::vec2 corner, float z, const RoomMesh& mesh,
                 std::optional<engine::Visibility> visibility, bool flat_marker, bool icon_marker) {
        auto e = commands.spawn(engine::Mesh2d{mesh.mesh}, engine::ColourMaterial2d{materials.objects},
                                engine::Transform::from_xyz(corner.x, corner.y, z), overworld_layer(),
                                RenderedRoom{}, frame_stats::DrawnTriangles{mesh.triangles});
        if (visibility) e.insert(*visibility);
        if (flat_marker) e.insert(RoomFlatObjects{});
        if (icon_marker) e.insert(RoomObjectIcons{});
        entities.push_back(e.id());
    }
};

void despawn_all(engine::Commands& commands, const std::vector<engine::Entity>& entities) {
    for (engine::Entity e : entities) commands.despawn_with_descendants(e);
}

}  // namespace

// Switches both detail levels with hysteresis, so a zoom hovering near a limit does not flicker.
// Flat detail starts below 12 pixels per tile and ends at 14; at 13 the current state stays. The
// trees use 56 and 64 in the same way.
void apply_view_detail(engine::ResMut<ViewZoom> zoom,
                       engine::Query<engine::Mut<engine::Visibility>, engine::Option<const RoomObjectIcons&>,
                                     engine::Option<const RoomFlatObjects&>>
                           room_objects) {
    const ViewZoom& now = zoom.get();
    const float z = now.pixels_per_tile;
    const bool trees_far = now.trees_far ? z < 64.0f : z < 56.0f;
    const bool flat_detail = now.flat_detail ? z < 14.0f : z < 12.0f;
    if (trees_far != now.trees_far) zoom->trees_far = trees_far;
    // The entities are visited only when the flat level actually changes.
    if (flat_detail == now.flat_detail) return;
    zoom->flat_detail = flat_detail;
    const auto shown = engine::Visibility::Inherited;
    const auto hidden = engine::Visibility::Hidden;
    // Rooms built with icons carry both versions, so they change over at once here.
    // rebuild_room_visuals replaces them with flat-only rooms afterwards, spread over several
    // frames.
    for (auto [visibility, icon, flat] : room_objects) {
        if (icon != nullptr)
            visibility.set_if_different(flat_detail ? hidden : shown);
        else if (flat != nullptr)
            visibility.set_if_different(flat_detail ? shown : hidden);
    }
}

// Brings the drawn rooms in line with the active room, its reach and the detail level: distant
// rooms go, then missing rooms and rooms in the wrong detail are built, nearest first. Meshes come
// from caches keyed by content, so rooms that look alike share them.
void rebuild_room_visuals(engine::Res<ActiveView> view, engine::Res<ViewZoom> zoom,
                          engine::Res<tessary::CharacterAssetLibrary> library,
                          engine::ResMut<RoomVisuals> visuals_mut,
                          engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                          engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
                          engine::ResMut<engine::AssetStore<ground::GroundMaterial>> ground_materials,
                          engine::Commands commands,
                          engine::MessageWriter<frame_stats::TelemetryEvent> telemetry) {
    const bool flat = zoom->flat_detail;
    const RoomVisuals& seen = visuals_mut.get();
    // Work is due when the view changed, when the detail level switched, or when the last run left
    // rooms over.
    if (!view.is_changed() && flat == seen.flat_detail && !seen.pending) return;
    if (!view->room) return;
    const auto started = std::chrono::steady_clock::now();
    RoomVisuals& visuals = *visuals_mut;
    // Rooms from the server may lie anywhere in i32 and reaches run into the thousands: 64-bit throughout.
    const std::int64_t cx = view->room->x;
    const std::int64_t cy = view->room->y;
    const std::int64_t rx = view->reach.x;
    const std::int64_t ry = view->reach.y;
    const bool icons = !flat;
    // Recorded only after the check for a room. Recording it earlier would lose a change of detail
    // that happens while no room is active.
    visuals.flat_detail = flat;
    // Created on first use and then shared by all rooms.
    if (!visuals.materials)
        visuals.materials = create_materials(*meshes, *colour_materials, *ground_materials);
    const RoomMaterials& materials = *visuals.materials;

    std::uint64_t rooms_removed = 0;
    std::uint64_t entities_removed = 0;
    for (auto it = visuals.rooms.begin(); it != visuals.rooms.end();) {
        const std::int64_t dx = it->first.x - cx;
        const std::int64_t dy = it->first.y - cy;
        // Rooms are kept one step beyond the reach, so walking to and fro across a border does not
        // despawn and rebuild the same row. With a reach of 1, a room 2 away stays if it is
        // already drawn but is not newly built.
        if (std::abs(dx) > rx + 1 || std::abs(dy) > ry + 1) {
            ++rooms_removed;
            entities_removed += it->second.entities.size();
            despawn_all(commands, it->second.entities);
            it = visuals.rooms.erase(it);
        } else {
            ++it;
        }
    }

    // Only the part of the square inside the world is walked: same rooms, same order.
    struct Candidate {
        RoomCoord room;
        std::int64_t distance;
    };
    std::vector<Candidate> candidates;
    // Clamps the offsets so that the room index stays within 0 and kLastRoom. With cy = 1 and ry =
    // 3 they run from −1 to 3, which is rooms 0 to 4. An active room too far outside the world
    // gives an empty range.
    const std::int64_t dy0 = std::max(-ry, -cy), dy1 = std::min(ry, kLastRoom - cy);
    const std::int64_t dx0 = std::max(-rx, -cx), dx1 = std::min(rx, kLastRoom - cx);
    for (std::int64_t dy = dy0; dy <= dy1; ++dy) {
        for (std::int64_t dx = dx0; dx <= dx1; ++dx) {
            const RoomCoord r{static_cast<std::int32_t>(cx + dx), static_cast<std::int32_t>(cy + dy)};
            const auto drawn = visuals.rooms.find(r);
            // A room drawn in the other detail level remains a candidate and is replaced below.
            if (drawn != visuals.rooms.end() && drawn->second.icons == icons) continue;
            candidates.push_back({r, std::abs(dx) + std::abs(dy)});
        }
    }
    // Stable, so rooms at equal distance keep the order of the walk. The order decides which rooms
    // come first when the limit per frame cuts the list short.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    visuals.pending = false;
    std::uint64_t flat_builds = 0;
    std::uint64_t rooms_drawn = 0;
    std::uint64_t entities_drawn = 0;
    for (const Candidate& candidate : candidates) {
        const RoomCoord r = candidate.room;
        // Limits only the flat builds, where the reach can be large; icon rooms are all built in
        // one run. `pending` gets the next run past the early return, and the rooms finished here
        // are then skipped as already drawn.
        if (flat && flat_builds >= kFlatBuildsPerFrame) {
            visuals.pending = true;
            break;
        }
        std::optional<ground::GroundMeshes> ground_meshes;
        if (const auto drawn = visuals.rooms.find(r); drawn != visuals.rooms.end()) {
            entities_removed += drawn->second.entities.size();
            despawn_all(commands, drawn->second.entities);
            // Moved out before the entry is erased, so a change of detail level reuses the ground
            // instead of looking it up again.
            ground_meshes = std::move(drawn->second.ground);
            visuals.rooms.erase(drawn);
        }
        if (!ground_meshes) {
            // Rooms with an equal key share one set of ground meshes.
            ground::GroundKey key = ground::GroundKey::of_room(r.x, r.y);
            auto ground_it = visuals.grounds.find(key);
            if (ground_it == visuals.grounds.end()) {
                // Built before the emplace, because the key is moved into the map there.
                ground::GroundMeshes built = ground::build_ground(key, *meshes);
                ground_it = visuals.grounds.emplace(std::move(key), std::move(built)).first;
            }
            ground_meshes = ground_it->second;
        }
        // The list is both the source of the meshes and the cache key, so rooms with identical
        // objects share everything built from it.
        ObjectList list = object_list(r);
        const glm::vec2 corner{kWorldOffset + static_cast<float>(kRoomWidth * r.x),
                               kWorldOffset + static_cast<float>(kRoomHeight * r.y)};
        Spawner spawn{commands, materials, {}};
        spawn.entities = ground::spawn_ground(commands, corner.x, corner.y, *ground_meshes, materials.ground,
                                              overworld_layer());
        if (icons) {
            auto found = visuals.templates.find(list);
            if (found == visuals.templates.end()) {
                // Holds the flat mesh as well as the icon blocks, so that zooming out needs only a
                // change of visibility. Both have to be built before `list` is moved into the map.
                RoomTemplate built{flat_objects(list, *meshes),
                                   build_template(list, visuals.icons, *library, *meshes)};
                found = visuals.templates.emplace(std::move(list), std::move(built)).first;
            }
            const RoomTemplate& t = found->second;
            const auto flat_visibility = flat ? engine::Visibility::Inherited : engine::Visibility::Hidden;
            const auto icon_visibility = flat ? engine::Visibility::Hidden : engine::Visibility::Inherited;
            if (t.flat_mesh) spawn.objects(corner, kFlatDepth, *t.flat_mesh, flat_visibility, true, false);
            for (const RoomMesh& block : t.blocks)
                spawn.objects(corner, kIconDepth, block, icon_visibility, false, true);
        } else {
            // Flat rooms have a cache of their own, so the costlier icon blocks are not built for
            // them. An empty result is stored too, for rooms without objects.
            auto found = visuals.flat_meshes.find(list);
            if (found == visuals.flat_meshes.end()) {
                auto built = flat_objects(list, *meshes);
                found = visuals.flat_meshes.emplace(std::move(list), std::move(built)).first;
            }
            // Spawned without markers: zooming in rebuilds these rooms with icons rather than
            // switching their visibility.
            if (found->second) spawn.objects(corner, kFlatDepth, *found->second, std::nullopt, false, false);
            // Counts the room even when its mesh came from the cache or it has no objects, since
            // its entities are spawned all the same.
            ++flat_builds;
        }
        // The casts cannot wrap, because candidates lie within 0 and kLastRoom.
        if (const auto dot = zandrel_subzandrel::map::debug_dot_tile(static_cast<std::uint32_t>(r.x),
                                                                     static_cast<std::uint32_t>(r.y))) {
            // Added to the room's entities so that the dot disappears with the room.
            spawn.entities.push_back(
                commands
                    .spawn(engine::Mesh2d{materials.dot_mesh},
                           engine::ColourMaterial2d{materials.dot_material},
                           engine::Transform::from_xyz(kWorldOffset + static_cast<float>(dot->x),
                                                       kWorldOffset + static_cast<float>(dot->y), kDotDepth),
                           overworld_layer(), RenderedRoom{}, frame_stats::DrawnTriangles{kDotSegments})
                    .id());
        }
        ++rooms_drawn;
        // Counted before the vector is moved into the record on the next line.
        entities_drawn += spawn.entities.size();
        visuals.rooms[r] = DrawnRoom{std::move(spawn.entities), icons, std::move(*ground_meshes)};
    }

    // Runs that changed nothing write no record.
    if (rooms_removed == 0 && rooms_drawn == 0) return;
    const double build_ms =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 1000.0;
    // A replaced room adds to entities_removed but not to rooms_removed. rooms_kept is the total
    // after this run, new rooms included.
    telemetry.write(frame_stats::TelemetryEvent{"rooms",
                                                {{"centre", {cx, cy}},
                                                 {"reach", {rx, ry}},
                                                 {"rooms_drawn", rooms_drawn},
                                                 {"entities_drawn", entities_drawn},
                                                 {"rooms_removed", rooms_removed},
                                                 {"entities_removed", entities_removed},
                                                 {"rooms_kept", visuals.rooms.size()},
                                                 {"pending", visuals.pending},
                                                 {"build_ms", build_ms}}});
}

// Finds the entities by their markers rather than through the room records. The caches for meshes,
// icons and materials are not cleared here, so a later visit can use them again.
void cleanup_grid_visuals(engine::Query<engine::Entity, engine::With<RenderedRoom>> rooms,
                          engine::Query<engine::Entity, engine::With<RenderedAnkh>> ankhs,
                          engine::Commands commands, engine::ResMut<ActiveView> view,
                          engine::ResMut<RoomVisuals> visuals) {
    for (auto [e] : rooms) commands.despawn_with_descendants(e);
    for (auto [e] : ankhs) commands.despawn_with_descendants(e);
    // Must go together with the despawn: a leftover record would make the next build treat its
    // room as already drawn.
    visuals->rooms.clear();
    *view = ActiveView{};
}

}  // namespace zandrel_client::subzandrel
