// The portal journey of one Overworld character per tick.
#include "zandrel_subzandrel/portal_step.hpp"

#include <cstdlib>
#include <variant>

#include "zandrel_subzandrel/grid_direction.hpp"
#include "zandrel_subzandrel/landing.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel::portal {

namespace {

using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::MovementVelocity;

// Moves an aim one step along the stick when `accept` takes the new place, with the hold delay that
// every portal aim shares: a fresh push moves at once, a held one every repeat_ticks ticks.
template <class Accept>
void aim(TileCoord& aimed, std::uint8_t& repeat, const zandrel_world_data::input::MovementIntent& intent,
         std::uint8_t repeat_ticks, Accept accept) {
    const auto direction = grid_direction(intent.x, intent.y);
    if (!direction) {
        // Letting go of the stick clears the delay, so the next push moves at once.
        repeat = 0;
        return;
    }
    // The aim moves at 0 or 1. With repeat_ticks 3, a move leaves 3, the next two ticks count down
    // to 1, and the third tick moves again.
    if (repeat >= 2) {
        --repeat;
        return;
    }
    // Aims come from replicated state; a step past the i32 range is never accepted.
    const std::int64_t cx = std::int64_t{aimed.x} + direction->x;
    const std::int64_t cy = std::int64_t{aimed.y} + direction->y;
    const bool fits = cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX;
    const TileCoord candidate{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
    // The range test comes first, so accept is not asked about a coordinate that the cast above
    // has wrapped.
    if (fits && accept(candidate)) {
        aimed = candidate;
        repeat = repeat_ticks;
    } else {
        // A refused step sets no delay, so turning the stick at the edge of the reach works on the
        // next tick.
        repeat = 0;
    }
}

std::int64_t manhattan(TileCoord a, TileCoord b) {
    return std::abs(std::int64_t{a.x} - b.x) + std::abs(std::int64_t{a.y} - b.y);
}

// Brings the mover to rest on the tile and drops any unfinished step. The world position is left
// alone, so a caller that relocates the character must set that as well.
void settle_on(zandrel_world_data::subworld::GridMover& mover, TileCoord tile) {
    mover.tile = tile;
    mover.target.reset();
    mover.ticks_left = 0;
}

}  // namespace

// Runs one phase per call, in the order Idle, Placing, Sucking, Ghost, ExitPlacing and back to
// Idle. A phase entered here first acts in the next call. A null life counts as alive and a null
// jump as idle.
std::optional<PortalEvent> advance_portal_one(
    const jump::JumpRules& rules, float seconds_per_tick, const TileSet& occupied,
    zandrel_world_data::subworld::SubworldId subworld,
    const zandrel_world_data::input::MovementIntent& intent, PortalButtons buttons, bool can_portal,
    zandrel_world_data::movement::WorldPosition& position, MovementVelocity& velocity,
    zandrel_world_data::subworld::GridMover& mover, PortalState& state, const CharacterLifeState* life,
    const zandrel_world_data::jump::JumpState* jump) {
    // Leaving subworld 1 drops the journey and both held flags but keeps locked. A button still
    // down on return therefore reads as a new press.
    if (subworld.value != 1) {
        if (state.portal_held || state.confirm_held ||
            !std::holds_alternative<PortalPhase::Idle>(state.phase)) {
            state.phase = PortalPhase::Idle{};
            state.portal_held = false;
            state.confirm_held = false;
        }
        return std::nullopt;
    }

    const bool alive = life == nullptr || *life == CharacterLifeState::Alive;
    const bool pressed = can_portal && buttons.portal;
    const bool portal_edge = pressed && !state.portal_held && !state.locked;
    const bool confirm_edge = buttons.confirm && !state.confirm_held;
    // Stored before the phases run, so one press gives one edge. Otherwise the press that opens
    // Placing would cancel it in the next tick, and the confirm that places the portal could carry
    // on into Ghost.
    state.portal_held = pressed;
    state.confirm_held = buttons.confirm;

    if (std::holds_alternative<PortalPhase::Idle>(state.phase)) {
        const bool jump_idle =
            jump == nullptr || std::holds_alternative<zandrel_world_data::jump::JumpPhase::Idle>(jump->phase);
        // The mover must be at rest, because the suction later starts from the centre of
        // mover.tile. The aim starts on that same tile, which can_place_portal refuses, so it has
        // to be moved before confirming.
        if (alive && jump_idle && !mover.target && portal_edge)
            state.phase = PortalPhase::Placing{mover.tile, 0};
        return std::nullopt;
    }

    if (auto* placing = std::get_if<PortalPhase::Placing>(&state.phase)) {
        velocity = MovementVelocity{0.0f, 0.0f};
        // A second portal press cancels, and wins over a confirm in the same tick.
        if (!alive || portal_edge) {
            state.phase = PortalPhase::Idle{};
            return std::nullopt;
        }
        // The aim is bound by distance alone and may cross water or trees; can_place_portal tests
        // the ground on confirm, against the tile reached in this tick.
        aim(placing->target, placing->repeat, intent, rules.repeat_ticks,
            [&](TileCoord candidate) { return manhattan(candidate, mover.tile) <= PLACE_REACH_TILES; });
        if (confirm_edge && can_place_portal(mover.tile, placing->target)) {
            const TileCoord at = placing->target;
            const std::uint16_t ticks = suction_ticks(rules);
            state.phase = PortalPhase::Sucking{at, ticks, ticks};
            return PortalEvent{PortalEvent::Kind::Placed, at};
        }
        return std::nullopt;
    }

    if (auto* sucking = std::get_if<PortalPhase::Sucking>(&state.phase)) {
        if (!alive) {
            // Died on the way in: put down on the nearest open tile.
            velocity = MovementVelocity{0.0f, 0.0f};
            const TileCoord base = world_map::tile_of_position({position.x, position.y});
            // If no open tile is found, the character goes back to mover.tile, where the suction
            // began.
            const TileCoord place = jump::nearest_walkable(base.x, base.y).value_or(mover.tile);
            if (place != base) {
                const glm::vec2 centre = world_map::tile_center(place);
                position = {centre.x, centre.y};
            }
            settle_on(mover, place);
            state.phase = PortalPhase::Idle{};
            return std::nullopt;
        }
        if (sucking->ticks_left > 0) {
            // Counts from 1 up to total. At 60 ticks per second total is 240: tick 120 has a share
            // of 0.125, and tick 240 has 1, the portal's centre.
            const auto done = static_cast<std::uint16_t>(sucking->total - sucking->ticks_left + 1);
            const float share = suction_share(done, sucking->total);
            const glm::vec2 start = world_map::tile_center(mover.tile);
            const glm::vec2 end = world_map::tile_center(sucking->at);
            const glm::vec2 wanted{start.x + (end.x - start.x) * share, start.y + (end.y - start.y) * share};
            // Measured from the actual position, not the last wanted point, so an error left by
            // one tick is made up in the next.
            velocity = MovementVelocity{(wanted.x - position.x) / seconds_per_tick,
                                        (wanted.y - position.y) / seconds_per_tick};
            --sucking->ticks_left;
            return std::nullopt;
        }
        // Reached one tick after the last pull, when the mover takes over the portal's tile.
        velocity = MovementVelocity{0.0f, 0.0f};
        const TileCoord at = sucking->at;
        settle_on(mover, at);
        const TileCoord room = map::room_of(at);
        state.phase = PortalPhase::Ghost{room, room, 0};
        return std::nullopt;
    }

    // The portal button has no effect in the two phases left. They end by a placed exit, by death
    // or by leaving the subworld.
    velocity = MovementVelocity{0.0f, 0.0f};
    if (!alive) {
        state.phase = PortalPhase::Idle{};
        return std::nullopt;
    }

    if (auto* ghost = std::get_if<PortalPhase::Ghost>(&state.phase)) {
        // The reach is measured from the portal's room, not from the room now in view, so repeated
        // steps cannot add up beyond it.
        aim(ghost->room, ghost->repeat, intent, rules.repeat_ticks,
            [&](TileCoord room) { return can_look_at_room(ghost->origin, room); });
        if (confirm_edge) {
            state.phase =
                PortalPhase::ExitPlacing{ghost->origin, ghost->room, exit_start_tile(ghost->room), 0};
        }
        return std::nullopt;
    }

    // The other phases have returned above. A new phase needs its own branch before this line, or
    // std::get throws.
    auto& exit = std::get<PortalPhase::ExitPlacing>(state.phase);
    aim(exit.target, exit.repeat, intent, rules.repeat_ticks,
        [&](TileCoord tile) { return map::room_of(tile) == exit.room; });
    // The aim may rest on a blocked or occupied tile, even at the start, so the test belongs here.
    // A refused confirm keeps the phase and needs a new press.
    if (confirm_edge && can_exit_on_free(exit.room, exit.target, occupied)) {
        const TileCoord target = exit.target;
        const glm::vec2 centre = world_map::tile_center(target);
        position = {centre.x, centre.y};
        settle_on(mover, target);
        // Blocks later portal presses; nothing in this function clears it.
        state.locked = true;
        state.phase = PortalPhase::Idle{};
        return PortalEvent{PortalEvent::Kind::ExitPlaced, target};
    }
    return std::nullopt;
}

}  // namespace zandrel_subzandrel::portal
