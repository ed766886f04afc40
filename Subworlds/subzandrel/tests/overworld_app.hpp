// An application holding just the Overworld step with the game's rules at the configured rate, with
// movement integrated after it as the simulation does, and helpers to spawn characters, press buttons and
// collect messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_subzandrel/movement_systems.hpp"
#include "zandrel_subzandrel/portal_systems.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel::testing {

namespace wd = zandrel_world_data;

inline const GameRules& game_rules() {
    static const GameRules built = GameRules::load_embedded().value();
    return built;
}

class OverworldApp {
  public:
    explicit OverworldApp(bool predicting = true) {
        add_game_rules(app, game_rules());
        movement::add_subzandrel_step(app, predicting);
        app.add_systems(engine::FixedUpdate, engine::system<zandrel_simulation::integrate_movement>()
                                                 .after(movement::advance_tile_steps)
                                                 .after(portal::advance_portal));
    }

    engine::World& world() { return app.world(); }

    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) app.run_schedule(engine::FixedUpdate);
    }

    // A character on the Overworld standing on the centre of `tile`, with every intent at rest.
    engine::Entity spawn_character(TileCoord tile) {
        const glm::vec2 centre = world_map::tile_center(tile);
        return world().spawn_with(
            wd::subworld::SubworldId{1}, wd::input::MovementIntent{}, wd::input::JumpIntent{},
            wd::input::FlyIntent{}, wd::input::PortalIntent{}, wd::input::DeathConfirmIntent{},
            wd::movement::WorldPosition{centre.x, centre.y}, wd::movement::MovementVelocity{},
            wd::subworld::GridMover{tile, std::nullopt, 0, 0}, wd::jump::JumpState{},
            wd::portal::PortalState{});
    }

    void push(engine::Entity e, float x, float y) { *world().get_mut<wd::input::MovementIntent>(e) = {x, y}; }
    template <class Intent>
    void hold(engine::Entity e, bool pressed) {
        world().get_mut<Intent>(e)->pressed = pressed;
    }

    template <class T>
    const T& get(engine::Entity e) {
        return *world().get<T>(e);
    }

    // Messages of type M written since the last call.
    template <class M>
    std::vector<M> take() {
        const auto* messages = world().messages<M>();
        std::uint64_t& cursor = cursors_[std::type_index(typeid(M))];
        std::vector<M> out;
        for (std::uint64_t id = std::max(cursor, messages->oldest_id()); id < messages->end_id(); ++id)
            out.push_back(messages->at_id(id));
        cursor = messages->end_id();
        return out;
    }

    engine::App app;

  private:
    std::unordered_map<std::type_index, std::uint64_t> cursors_;
};

// The centre tile of a room: always open on the built map.
inline TileCoord room_centre(std::int32_t rx, std::int32_t ry) { return {rx * 23 + 11, ry * 13 + 6}; }

}  // namespace zandrel_subzandrel::testing
