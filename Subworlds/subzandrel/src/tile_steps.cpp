// Step lengths with the carried remainder, and the grid direction of a movement intent.
#include "zandrel_subzandrel/tile_steps.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.hpp"
#include "zandrel_subzandrel/grid_direction.hpp"

namespace zandrel_subzandrel {

std::optional<TileCoord> grid_direction(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (std::max(ax, ay) < 0.5f) return std::nullopt;
    if (ax >= ay) return TileCoord{std::signbit(x) ? -1 : 1, 0};
    return TileCoord{0, std::signbit(y) ? -1 : 1};
}

namespace movement {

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

}  // namespace movement
}  // namespace zandrel_subzandrel
