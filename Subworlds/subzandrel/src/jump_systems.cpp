// The jump-side systems as thin loops over the per-character rules: values are copied out, advanced,
// and written back only when they changed, so idle characters keep their change marks.
#include "zandrel_subzandrel/jump_systems.hpp"

#include <utility>

#include "engine/ecs/ecs.hpp"
#include "zandrel_subzandrel/jump_step.hpp"
#include "zandrel_subzandrel/view_and_occupancy.hpp"

namespace zandrel_subzandrel::jump {

void update_occupied_tiles(engine::ResMut<OccupiedTiles> occupied, engine::ResMut<ReservedTiles> reserved,
                           engine::Local<HeldTilesScratch> scratch, TileHolders characters) {
    // The sets are built in reused storage and swapped in only when they differ, so a quiet tick neither
    // allocates nor marks the resources changed.
    TileSet& new_occupied = scratch->occupied;
    TileSet& new_reserved = scratch->reserved;
    new_occupied.clear();
    new_reserved.clear();
    for (auto [subworld, mover, jump, portal, life] : characters)
        add_held_tiles(subworld, mover, jump, portal, life, new_occupied, new_reserved);
    if (new_occupied != occupied.get().tiles) std::swap(occupied->tiles, new_occupied);
    if (new_reserved != reserved.get().tiles) std::swap(reserved->tiles, new_reserved);
}

void advance_jump(engine::Res<JumpRules> rules, engine::Res<zandrel_simulation::MovementStep> step,
                  engine::Res<OccupiedTiles> occupied, engine::MessageWriter<JumpLanded> landed,
                  Jumpers characters) {
    for (auto [entity, subworld, intent, jump_intent, confirm, position, velocity, mover, state, life, fly,
               can_jump, can_fly, can_blink, can_teleport] : characters) {
        const JumpButtons buttons{jump_intent.pressed, fly != nullptr && fly->pressed, confirm.pressed};
        const JumpAbilities abilities{can_jump != nullptr, can_fly != nullptr, can_blink != nullptr,
                                      can_teleport != nullptr};
        auto new_position = position.get();
        auto new_velocity = velocity.get();
        auto new_mover = mover.get();
        auto new_state = state.get();
        const auto landing =
            advance_jump_one(*rules, step->seconds_per_tick, occupied->tiles, subworld, intent, buttons,
                             abilities, new_position, new_velocity, new_mover, new_state, life);
        position.set_if_different(new_position);
        velocity.set_if_different(new_velocity);
        mover.set_if_different(new_mover);
        state.set_if_different(std::move(new_state));
        if (landing) landed.write(JumpLanded{entity, *landing});
    }
}

void drive_view(engine::Res<JumpRules> rules, ViewedCharacters characters) {
    for (auto [jump, camera, follow, vision, portal] : characters) {
        const View view = view_for(*rules, jump, portal, camera.get());
        camera.set_if_different(view.camera);
        follow.set_if_different(view.follow);
        vision.set_if_different(view.vision);
    }
}

}  // namespace zandrel_subzandrel::jump
