// Hammer combat geometry: the frames of the Hammerer and the hammer, the attack regions and the
// ordering of the reaches that keeps the attack radius growing with the charge.
#include "zandrel_content/derived/hammer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zandrel_content/derived/characters.hpp"

namespace zandrel_content::derived {
namespace {

float distance(Point a, Point b) {
    const Point d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

}  // namespace

// Takes the weapon socket from the Hammerer and the other points from the hammer, each in its own
// asset's space. The first failure ends the call, so a returned geometry has passed all the checks
// below.
engine::Result<HammerCombatGeometry, HammerCombatGeometryError> HammerCombatGeometry::from_content(
    const manifest::RuntimeContent& content) {
    const auto fail = [](std::string text) {
        return engine::Err(HammerCombatGeometryError(std::move(text)));
    };
    const manifest::RuntimeManifest* hammerer = content.character("hammerer");
    if (!hammerer) return fail("content is missing Hammerer");
    const Point pivot = hammerer->asset_pivot;
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y))
        return fail("Hammerer asset pivot must contain finite coordinates");

    const manifest::RuntimeManifest& hammer = content.hammer;
    HammerCombatGeometry out;
    Point socket;
    // `into` refers straight to `socket` or a field of `out`, so the loop fills them in place. The
    // row order decides which bad frame is reported first.
    const struct {
        const manifest::RuntimeManifest& manifest;
        std::string_view role;
        Point& into;
    } frames[] = {{*hammerer, "weapon_socket_primary", socket},
                  {hammer, "grip_primary", out.grip_primary},
                  {hammer, "grip_secondary", out.grip_secondary},
                  {hammer, "attack_point_primary", out.attack_point},
                  {hammer, "reach_limit_primary", out.reach_limit}};
    for (const auto& frame : frames) {
        auto position = unique_frame(frame.manifest, frame.role);
        if (!position) return fail(std::move(position).error());
        frame.into = *position;
    }

    auto regions = named_region_geometries(hammer, "attack");
    if (!regions) return fail(std::move(regions).error());
    if (regions->empty()) return fail("Hammer authors no attack Region");
    out.attack_regions = std::move(regions).value();

    // Reaches of 0.5, 1.0 and 1.5 pass; 1.0, 1.0 and 1.5 fail, because a full charge would then
    // reach no further than none.
    const float r0 = distance(out.attack_point, out.grip_primary);
    const float r1 = distance(out.attack_point, out.grip_secondary);
    const float r2 = distance(out.attack_point, out.reach_limit);
    // Written so that a NaN distance fails too.
    if (!(r0 > std::numeric_limits<float>::epsilon() && r0 < r1 && r1 < r2))
        return fail("Hammer grips, attack point, and reach limit do not define increasing valid reaches");

    // Relative to the pivot, so it can be added to wherever the Hammerer's pivot is placed.
    out.socket_offset = socket - pivot;
    return out;
}

// Moves the hand along the straight line between the grips and measures from there to the attack
// point; shares outside 0 to 1 are clamped. With the attack point at (0, 0) and grips at (1, 0)
// and (2, 0), a share of 0.5 puts the hand at (1.5, 0) and gives 1.5. The reach limit plays no
// part.
float HammerCombatGeometry::attack_radius(float charge_share) const {
    // A NaN share counts as no charge.
    const float t = std::isnan(charge_share) ? 0.0f : std::clamp(charge_share, 0.0f, 1.0f);
    const Point hand{grip_primary.x * (1.0f - t) + grip_secondary.x * t,
                     grip_primary.y * (1.0f - t) + grip_secondary.y * t};
    return distance(attack_point, hand);
}

}  // namespace zandrel_content::derived
