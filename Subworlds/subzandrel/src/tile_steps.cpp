// Step lengths with the carried remainder, and the steps a mover takes from its intent.
#include "zandrel_subzandrel/tile_steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "engine/core/numeric.hpp"
#include "zandrel_subzandrel/grid_direction.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel {

namespace movement {

engine::Result<TileStepRules, TileStepConfigError> TileStepRules::from_ticks_per_second(
    std::uint32_t ticks_per_second) {
    const float ticks = engine::round_half_away_from_zero(static_cast<float>(ticks_per_second) * 0.24f);
    // Written so that NaN would fail too; the product of a u32 and 0.24 is always finite.
    if (!(ticks >= 1.0f && ticks <= 65535.0f)) return engine::Err(TileStepConfigError{});
    return TileStepRules{ticks_per_second, static_cast<std::uint16_t>(ticks)};
}

void TileStepRules::begin_paced_step(GridMover& mover, TileCoord target, const CharacterMass* mass,
                                     std::uint32_t pace_sum) const {
    mover.target = target;
    const std::uint64_t pace = pace_sum == 0 ? 1 : pace_sum;
    if (mass == nullptr) {
        // Half of pace × step_ticks, rounded up. Taken in 64 bits: pace sums are 2 to 8, and anything
        // beyond a u16 of ticks is held at the longest step instead of wrapping to a short one.
        const std::uint64_t ticks = (pace * step_ticks + 1) / 2;
        mover.ticks_left = static_cast<std::uint16_t>(std::clamp<std::uint64_t>(ticks, 1, 65535));
        return;
    }
    const double speed = mass->subzandrel_tiles_per_second;
    const double exact =
        static_cast<double>(pace) * (static_cast<double>(ticks_per_second) * 1000.0 / speed) * 0.5;
    if (!(exact > 0.0) || !std::isfinite(exact)) {
        mover.ticks_left = step_ticks;
        return;
    }
    const auto milli =
        static_cast<std::int64_t>(engine::round_half_away_from_zero(std::min(exact, 65'535'000.0)));
    const std::int64_t total = milli + mover.carry_milli_ticks;
    // Nearest whole ticks, by floor division (a replicated carry below −500 could make total negative).
    const std::int64_t shifted = total + 500;
    const std::int64_t ticks = shifted >= 0 ? shifted / 1000 : -((-shifted + 999) / 1000);
    if (ticks <= 0) {
        mover.ticks_left = 1;
        mover.carry_milli_ticks = 0;
        return;
    }
    mover.ticks_left = static_cast<std::uint16_t>(std::min<std::int64_t>(ticks, 65535));
    mover.carry_milli_ticks = static_cast<std::int16_t>(
        std::clamp<std::int64_t>(total - 1000 * std::int64_t{mover.ticks_left}, -500, 500));
}

void TileStepRules::begin_step(GridMover& mover, TileCoord target, const CharacterMass* mass) const {
    begin_paced_step(mover, target, mass, 2);
}

void advance_tile_step(const TileStepRules& rules, float seconds_per_tick, const TileSet* reserved,
                       SubworldId subworld, const MovementIntent& intent, const WorldPosition& position,
                       MovementVelocity& velocity, GridMover& mover, const CharacterLifeState* life,
                       const JumpState* jump, const PortalState* portal, const CharacterMass* mass) {
    constexpr std::uint8_t overworld = 1;
    if (subworld.value != overworld) return;
    // The jump and portal rules own velocity and mover while their phases run.
    if (jump != nullptr && !std::holds_alternative<zandrel_world_data::jump::JumpPhase::Idle>(jump->phase))
        return;
    if (portal != nullptr &&
        !std::holds_alternative<zandrel_world_data::portal::PortalPhase::Idle>(portal->phase)) {
        return;
    }

    if (!mover.target) {
        if (life != nullptr && *life != CharacterLifeState::Alive) {
            velocity = {0.0f, 0.0f};
            return;
        }
        const auto direction = grid_direction(intent.x, intent.y);
        if (!direction) {
            velocity = {0.0f, 0.0f};
            return;
        }
        // Tiles come from replicated state, so the neighbour is formed in 64 bits; beyond the i32 range
        // it would be far outside the world anyway.
        const std::int64_t cx = std::int64_t{mover.tile.x} + direction->x;
        const std::int64_t cy = std::int64_t{mover.tile.y} + direction->y;
        const bool representable = cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX;
        const TileCoord candidate{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
        if (!representable || !world_map::is_enterable(candidate.x, candidate.y) ||
            (reserved != nullptr && reserved->contains(candidate))) {
            velocity = {0.0f, 0.0f};
            return;
        }
        rules.begin_paced_step(mover, candidate, mass, world_map::step_pace_sum(mover.tile, candidate));
    }

    const std::uint16_t n = mover.ticks_left;
    const glm::vec2 centre = world_map::tile_center(*mover.target);
    const auto ticks = static_cast<float>(std::max<std::uint16_t>(n, 1));
    velocity = {(centre.x - position.x) / ticks / seconds_per_tick,
                (centre.y - position.y) / ticks / seconds_per_tick};
    mover.ticks_left = n > 0 ? static_cast<std::uint16_t>(n - 1) : 0;
    if (n <= 1) {
        mover.tile = *mover.target;
        mover.target.reset();
    }
}

}  // namespace movement
}  // namespace zandrel_subzandrel
