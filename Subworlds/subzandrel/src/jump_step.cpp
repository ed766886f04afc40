// The jump state machine of one Overworld character per tick.
#include "zandrel_subzandrel/jump_step.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <variant>

#include "zandrel_subzandrel/grid_direction.hpp"
#include "zandrel_subzandrel/landing.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel::jump {

namespace {

using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::MovementVelocity;

// Replicated tiles may hold any i32, so distances are taken in 64 bits.
std::int64_t manhattan(TileCoord a, TileCoord b) {
    return std::abs(std::int64_t{a.x} - b.x) + std::abs(std::int64_t{a.y} - b.y);
}

std::uint16_t clamp_ticks(std::uint64_t ticks) {
    // The lower bound gives even the shortest flight one tick of velocity; the upper bound is what
    // the 16-bit counter holds.
    return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(ticks, 1, 65535));
}

// Moves the charging target one step along the stick, within the reach around `origin`.
void steer(JumpPhase::Charging& charge, TileCoord origin, std::uint16_t reach, std::uint8_t repeat_ticks,
           const zandrel_world_data::input::MovementIntent& intent) {
    const auto direction = grid_direction(intent.x, intent.y);
    if (!direction) {
        // Letting go of the stick drops the wait, so the next push moves the target at once.
        charge.repeat = 0;
        return;
    }
    // Stopping at 1 rather than 0 puts steps exactly repeat_ticks apart: a step that sets 6 is
    // followed by five waiting ticks (6 down to 1), and the sixth tick steps again. A change of
    // direction does not shorten the wait.
    if (charge.repeat >= 2) {
        --charge.repeat;
        return;
    }
    const std::int64_t cx = std::int64_t{charge.target.x} + direction->x;
    const std::int64_t cy = std::int64_t{charge.target.y} + direction->y;
    // Measured from the origin and not from the current target, so the reachable area is a diamond
    // around the character's tile or room.
    const std::int64_t distance = std::abs(cx - origin.x) + std::abs(cy - origin.y);
    // Rooms stay within 0..99 on both axes, which confirmed_move relies on when it casts the
    // target to unsigned.
    const bool in_rooms = charge.kind != JumpKind::Rooms || (cx >= 0 && cx <= 99 && cy >= 0 && cy <= 99);
    const bool fits_i32 = cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX;
    if (distance <= reach && in_rooms && fits_i32) {
        charge.target = {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
        charge.repeat = repeat_ticks;
    } else {
        // A refused step leaves no wait behind, so a held stick tries again on the next tick and
        // follows the reach as it grows with the charge.
        charge.repeat = 0;
    }
}

// The flight that a confirm on the steered target starts, if any.
std::optional<JumpPhase::Flying> confirmed_move(const JumpRules& rules, const TileSet& occupied,
                                                const JumpPhase::Charging& charge, std::uint16_t reach,
                                                JumpState& state, TileCoord tile) {
    const bool magic = state.class_ == AbilityClass::Magic;
    if (charge.kind == JumpKind::Rooms) {
        static const TileSet nothing;
        // Only the Magic class avoids occupied tiles; the other passes an empty set and may land
        // on one. The flight count is part of the seed, so repeating the same trip can choose
        // another tile.
        const auto landing = landing_tile_in_room_avoiding(
            static_cast<std::uint32_t>(charge.target.x), static_cast<std::uint32_t>(charge.target.y),
            flight_seed(tile, charge.target, state.flights), magic ? occupied : nothing);
        if (!landing) return std::nullopt;
        const auto distance = static_cast<std::uint32_t>(
            std::min<std::int64_t>(manhattan(*landing, tile), std::numeric_limits<std::uint32_t>::max()));
        const std::uint16_t ticks = clamp_ticks(rules.fly_ticks(distance));
        // Counted only once a landing exists, so a failed confirm leaves the seed for the next
        // attempt as it was.
        ++state.flights;  // wraps after 65535
        return JumpPhase::Flying{tile, *landing, ticks, ticks};
    }
    const std::int64_t distance = manhattan(charge.target, tile);
    // steer checks only the step it takes, so a target kept from an earlier tick is measured again
    // here from the present tile.
    if (distance > reach || !world_map::is_walkable(charge.target.x, charge.target.y) ||
        (magic && occupied.contains(charge.target))) {
        return std::nullopt;
    }
    // Five tiles at 6 ticks per tile make a flight of 30 ticks.
    const std::uint16_t ticks = clamp_ticks(static_cast<std::uint64_t>(distance) * rules.jump_ticks_per_tile);
    return JumpPhase::Flying{tile, charge.target, ticks, ticks};
}

}  // namespace

// Folds the five words in order with xor and a wrapping multiply. It depends on nothing but its
// arguments, so equal inputs give the same seed in every run. Coordinates pass through uint32
// first, which keeps a negative one from filling the upper 32 bits.
std::uint64_t flight_seed(TileCoord tile, TileCoord room, std::uint16_t flights) {
    std::uint64_t seed = 0xcbf29ce484222325ULL;
    for (const std::uint64_t word :
         {std::uint64_t{static_cast<std::uint32_t>(tile.x)},
          std::uint64_t{static_cast<std::uint32_t>(tile.y)},
          std::uint64_t{static_cast<std::uint32_t>(room.x)},
          std::uint64_t{static_cast<std::uint32_t>(room.y)}, std::uint64_t{flights}}) {
        seed ^= word;
        seed *= 0x100000001b3ULL;
    }
    return seed;
}

// Handles one phase per call, in the cycle Idle, Charging, Flying, Idle, and a new phase first
// acts on the next tick. A flight of n ticks therefore sets velocity on n calls and lands on the
// one after. The result holds a tile only on that landing call; cancelling, dying or leaving the
// subworld returns nothing.
std::optional<TileCoord> advance_jump_one(
    const JumpRules& rules, float seconds_per_tick, const TileSet& occupied,
    zandrel_world_data::subworld::SubworldId subworld,
    const zandrel_world_data::input::MovementIntent& intent, JumpButtons buttons, JumpAbilities abilities,
    zandrel_world_data::movement::WorldPosition& position, MovementVelocity& velocity,
    zandrel_world_data::subworld::GridMover& mover, JumpState& state, const CharacterLifeState* life) {
    if (subworld.value != 1) {
        // The reset covers the held flags and the flight count as well as the phase; position,
        // velocity and mover are left alone.
        if (state != JumpState{}) state = JumpState{};
        return std::nullopt;
    }

    // A character without a life component counts as alive.
    const bool alive = life == nullptr || *life == CharacterLifeState::Alive;
    const bool jump = buttons.jump && (abilities.can_jump || abilities.can_blink);
    const bool fly = buttons.fly && (abilities.can_fly || abilities.can_teleport);
    const bool confirm = buttons.confirm;
    // Presses are edges against the previous tick, so they must be taken before the held flags are
    // overwritten. The ability is part of the test: gaining it while the button is already down
    // counts as a new press.
    const bool new_jump = jump && !state.jump_held;
    const bool new_fly = fly && !state.fly_held;
    const bool new_confirm = confirm && !state.confirm_held;
    state.jump_held = jump;
    state.fly_held = fly;
    state.confirm_held = confirm;

    if (std::holds_alternative<JumpPhase::Idle>(state.phase)) {
        // A press while dead or in mid-step is consumed without effect.
        if (!alive || mover.target) return std::nullopt;
        // If both buttons go down in one tick the jump wins, and the fly press is used up because
        // fly_held is already set. The magic ability takes precedence when a character has both.
        if (new_jump) {
            state.class_ = abilities.can_blink ? AbilityClass::Magic : AbilityClass::Phy;
            state.phase = JumpPhase::Charging{0, mover.tile, 0, JumpKind::Tiles};
        } else if (new_fly) {
            state.class_ = abilities.can_teleport ? AbilityClass::Magic : AbilityClass::Phy;
            state.phase = JumpPhase::Charging{0, map::room_of(mover.tile), 0, JumpKind::Rooms};
        }
        return std::nullopt;
    }

    if (auto* charging = std::get_if<JumpPhase::Charging>(&state.phase)) {
        velocity = MovementVelocity{0.0f, 0.0f};
        // Only the button that began this kind of charge cancels it.
        const bool cancelled = charging->kind == JumpKind::Tiles ? new_jump : new_fly;
        if (!alive || cancelled) {
            state.phase = JumpPhase::Idle{};
            return std::nullopt;
        }
        // A copy, because assigning state.phase ends the life of the object that charging points
        // to.
        JumpPhase::Charging next = *charging;
        if (next.ticks < std::numeric_limits<std::uint32_t>::max()) ++next.ticks;
        const std::uint16_t reach = rules.radius_of(state.class_, next.kind, next.ticks);
        const TileCoord origin = next.kind == JumpKind::Tiles ? mover.tile : map::room_of(mover.tile);
        steer(next, origin, reach, rules.repeat_ticks, intent);
        // Steering has already run, so the confirm applies to the target as moved in this tick. A
        // refused confirm falls through and the charge goes on.
        if (new_confirm && next.target != origin) {
            if (auto flight = confirmed_move(rules, occupied, next, reach, state, mover.tile)) {
                state.phase = *flight;
                return std::nullopt;
            }
        }
        state.phase = next;
        return std::nullopt;
    }

    auto& flying = std::get<JumpPhase::Flying>(state.phase);
    if (!alive) {
        // Falls where it is: onto the nearest walkable tile, or back where the move began.
        velocity = MovementVelocity{0.0f, 0.0f};
        const TileCoord base = world_map::tile_of_position({position.x, position.y});
        const TileCoord place = nearest_walkable(base.x, base.y).value_or(flying.from);
        // The position is moved only when the tile below is not walkable; otherwise the character
        // stays off-centre where it fell.
        if (place != base) {
            const glm::vec2 centre = world_map::tile_center(place);
            position = {centre.x, centre.y};
        }
        mover.tile = place;
        mover.target.reset();
        mover.ticks_left = 0;
        state.phase = JumpPhase::Idle{};
        return std::nullopt;
    }
    if (flying.ticks_left > 0) {
        const glm::vec2 centre = world_map::tile_center(flying.to);
        const auto n = static_cast<float>(flying.ticks_left);
        // Remaining distance over remaining ticks, taken anew from the actual position, so drift
        // is corrected along the way and the last tick covers all that is left. With 60 units and
        // 30 ticks left that is 2 units per tick, or 120 per second at 60 ticks per second.
        velocity = MovementVelocity{(centre.x - position.x) / n / seconds_per_tick,
                                    (centre.y - position.y) / n / seconds_per_tick};
        --flying.ticks_left;
        return std::nullopt;
    }
    // Copied out because setting the phase to Idle below destroys the object flying refers to.
    // Until this tick mover.tile has kept its value from before the flight.
    const TileCoord landed = flying.to;
    velocity = MovementVelocity{0.0f, 0.0f};
    mover.tile = landed;
    mover.target.reset();
    mover.ticks_left = 0;
    state.phase = JumpPhase::Idle{};
    return landed;
}

}  // namespace zandrel_subzandrel::jump
