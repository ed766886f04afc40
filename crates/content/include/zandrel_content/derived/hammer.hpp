// The hammer as the combat rules see it: its striking surfaces, where the Hammerer holds it, and how
// far from the hand the head lands for a given share of charge.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace zandrel_content::derived {

class HammerCombatGeometryError : public OneLineError<HammerCombatGeometryError> {
  public:
    static constexpr std::string_view kTypeName = "HammerCombatGeometryError";
    using OneLineError::OneLineError;
};

// Invariant: f32 epsilon < |attack − grip_primary| < |attack − grip_secondary| < |attack − reach_limit|.
struct HammerCombatGeometry {
    // One per attack region in manifest order, named after its source component; never empty.
    std::vector<RuntimeComponentGeometry> attack_regions;
    // The Hammerer's weapon socket relative to its asset pivot, metres: the impact point is placed from
    // the character's position, which stands for that pivot.
    Point socket_offset{0.0f, 0.0f};
    // Frame positions in the hammer's asset space; only distances between them are used.
    Point grip_primary{0.0f, 0.0f};
    Point grip_secondary{0.0f, 0.0f};
    Point attack_point{0.0f, 0.0f};
    Point reach_limit{0.0f, 0.0f};

    static engine::Result<HammerCombatGeometry, HammerCombatGeometryError> from_content(
        const manifest::RuntimeContent& content);

    // Distance from the hand to the attack point. The hand slides from the primary to the secondary
    // grip as the grip progress (the charge share, clamped to 0..1) grows; a NaN share counts as none.
    float attack_radius(float charge_share) const;

    friend bool operator==(const HammerCombatGeometry&, const HammerCombatGeometry&) = default;
};

}  // namespace zandrel_content::derived
