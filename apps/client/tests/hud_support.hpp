// Shared pieces of the HUD, suction and arena tests: an application with the asset stores (flushed at the end
// of each frame), an Overworld view, the rules, and a world map whose tiles a test can edit.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace hud_test {

inline constexpr engine::Duration kFrame{16'666'667};
// Where the tests put the systems that run when the game screen is left; run by hand.
inline constexpr engine::ScheduleLabel kLeaveGame{12345, 0, "LeaveGame"};
using zandrel_world_data::subworld::TileCoord;

// The built-in map with tiles a test may turn into grass, water or trees while it lives.
class EditableMap {
  public:
    EditableMap()
        : bytes_(zandrel_subzandrel::world_map::built_in_table().begin(),
                 zandrel_subzandrel::world_map::built_in_table().end()),
          override_(zandrel_subzandrel::world_map::Table(bytes_.data(), bytes_.size())) {}
    // Walkable grass without objects on every tile of the inclusive rectangle.
    void clear(TileCoord from, TileCoord to) {
        for (std::int32_t y = from.y; y <= to.y; ++y)
            for (std::int32_t x = from.x; x <= to.x; ++x)
                set({x, y}, zandrel_subzandrel::world_map::GROUND_GRASS,
                    zandrel_subzandrel::world_map::OBJECT_NONE);
    }
    void water(TileCoord tile) {
        set(tile, zandrel_subzandrel::world_map::GROUND_WATER, zandrel_subzandrel::world_map::OBJECT_NONE);
    }
    void tree(TileCoord tile) {
        set(tile, zandrel_subzandrel::world_map::GROUND_GRASS, zandrel_subzandrel::world_map::OBJECT_TREE);
    }

  private:
    void set(TileCoord tile, std::uint8_t ground, std::uint8_t object) {
        namespace dim = zandrel_map_data::dimensions;
        const auto index = dim::tile_index(tile.x, tile.y);
        ASSERT_TRUE(index.has_value()) << tile.x << ", " << tile.y;
        bytes_[dim::GROUND_LAYER_OFFSET + *index] = ground;
        bytes_[dim::OBJECT_LAYER_OFFSET + *index] = object;
    }
    std::vector<std::uint8_t> bytes_;
    zandrel_subzandrel::world_map::TestTableOverride override_;
};

// An application with the three asset stores, an Overworld view and the jump rules at 60 Hz.
struct HudApp {
    engine::App app;

    HudApp() {
        engine::add_asset<engine::Mesh>(app);
        engine::add_asset<engine::ColourMaterial>(app);
        engine::add_asset<zandrel_client::ground::GroundMaterial>(app);
        app.insert_resource(
            zandrel_client::subzandrel::ActiveView{zandrel_client::subzandrel::RoomCoord{0, 0},
                                                   {1, 1},
                                                   zandrel_world_data::subworld::SubworldId{1}});
        app.insert_resource(zandrel_subzandrel::jump::JumpRules::from_ticks_per_second(60));
        app.init_resource<zandrel_subzandrel::jump::OccupiedTiles>();
    }
    engine::World& world() { return app.world(); }
    void frame(engine::Duration delta = kFrame) { app.update_by(delta); }
    void leave_game() { app.run_schedule(kLeaveGame); }
    void view_subworld(std::uint8_t subworld) {
        world().resource_mut<zandrel_client::subzandrel::ActiveView>()->subworld =
            zandrel_world_data::subworld::SubworldId{subworld};
    }
    engine::Entity local_character() {
        return world().spawn_with(zandrel_client::presentation::RenderedCharacter{},
                                  zandrel_world_data::input::MovementIntent{});
    }

    template <class Marker>
    std::vector<engine::Entity> with() {
        std::vector<engine::Entity> out;
        for (auto [e] : world().query<engine::Entity, engine::With<Marker>>()) out.push_back(e);
        return out;
    }
    const engine::Mesh& mesh(engine::Entity e) {
        return *world().resource<engine::AssetStore<engine::Mesh>>()->get(
            world().get<engine::Mesh2d>(e)->mesh);
    }
    const engine::ColourMaterial& material(engine::Entity e) {
        return *world().resource<engine::AssetStore<engine::ColourMaterial>>()->get(
            world().get<engine::ColourMaterial2d>(e)->material);
    }
    glm::vec3 translation(engine::Entity e) { return world().get<engine::Transform>(e)->translation; }
    // Meshes, colour materials and ground materials alive in the stores.
    std::array<std::size_t, 3> stores() {
        return {world().resource<engine::AssetStore<engine::Mesh>>()->size(),
                world().resource<engine::AssetStore<engine::ColourMaterial>>()->size(),
                world().resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>()->size()};
    }
};

// Centre and half extents of the axis-aligned rectangle at vertices 4k … 4k + 3.
struct Rect {
    glm::vec2 centre;
    glm::vec2 half;
};
template <class V>
Rect rect_at(const std::vector<V>& positions, std::size_t k) {
    glm::vec2 lo{positions[4 * k]};
    glm::vec2 hi = lo;
    for (std::size_t i = 4 * k; i < 4 * k + 4; ++i) {
        lo = glm::min(lo, glm::vec2{positions[i]});
        hi = glm::max(hi, glm::vec2{positions[i]});
    }
    return {(lo + hi) / 2.0f, (hi - lo) / 2.0f};
}
inline void expect_rect(const Rect& got, glm::vec2 centre, glm::vec2 half, const std::string& what) {
    EXPECT_NEAR(got.centre.x, centre.x, 1e-4f) << what;
    EXPECT_NEAR(got.centre.y, centre.y, 1e-4f) << what;
    EXPECT_NEAR(got.half.x, half.x, 1e-4f) << what;
    EXPECT_NEAR(got.half.y, half.y, 1e-4f) << what;
}
// The colour a test names in sRGB, as the material stores it.
inline void expect_colour(const engine::Colour& got, engine::Colour srgb, const std::string& what) {
    EXPECT_NEAR(got.r, srgb.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, srgb.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, srgb.b, 1e-5f) << what;
    EXPECT_NEAR(got.a, srgb.a, 1e-5f) << what;
}

// Twice the signed area of every triangle; all positive means counter-clockwise.
inline bool all_counter_clockwise(const std::vector<glm::vec2>& p, const std::vector<std::uint32_t>& idx) {
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const glm::vec2 a = p[idx[t]], b = p[idx[t + 1]], c = p[idx[t + 2]];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0f) return false;
    }
    return true;
}

}  // namespace hud_test
