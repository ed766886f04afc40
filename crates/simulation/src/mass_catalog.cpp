// The character mass catalog.
#include "zandrel_simulation/mass_catalog.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/debug_text.hpp"

namespace zandrel_simulation {

using zandrel_content::derived::DensityAreas;
using zandrel_world_data::mass::CharacterMass;

namespace {

// Sums area times density factor over the weight classes. An area of 2 at factor 0.5 plus an area
// of 1 at factor 3 gives a mass of 4. Keep the order of the additions, since changing it can alter
// the rounded float result.
float weighted_mass(const DensityAreas& areas, const zandrel_design::MassConfig& mass) {
    float sum = 0.0f;
    sum = sum + areas.weightless * mass.weightless_density_factor;
    sum = sum + areas.very_light * mass.very_light_density_factor;
    sum = sum + areas.light * mass.light_density_factor;
    sum = sum + areas.medium * mass.medium_density_factor;
    sum = sum + areas.heavy * mass.heavy_density_factor;
    sum = sum + areas.very_heavy * mass.very_heavy_density_factor;
    return sum;
}

// Rejects zero, negative values, infinities and NaN.
bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

std::string MassModelError::debug() const { return "MassModelError(" + engine::debug_quoted(message_) + ")"; }

// Works in two passes, because the speeds are scaled between the masses of the Hammerer and the
// Rogue and these must be known first. Any failure returns an error and no partial catalog.
engine::Result<CharacterMassCatalog, MassModelError> CharacterMassCatalog::from_geometry(
    const zandrel_design::ZandrelDesign& design,
    const zandrel_content::derived::CharacterMassGeometryCatalog& geometry) {
    const zandrel_design::MassConfig& mass = design.mass;
    const zandrel_design::SpeedConfig& speed = design.speed;
    if (!mass.is_valid()) return engine::Err(MassModelError("mass configuration is invalid"));

    std::vector<CharacterId> ids = geometry.character_ids();
    // Sorting makes the first reported error independent of the order in which the geometry lists
    // its characters.
    std::sort(ids.begin(), ids.end());

    CharacterMassCatalog catalog;
    for (const CharacterId& id : ids) {
        const auto body_areas = geometry.body(id);
        if (!body_areas)
            return engine::Err(MassModelError(fmt::format("{} is missing body mass geometry", id.text())));
        const auto weapon_areas = geometry.equipped_weapon(id);
        if (!weapon_areas)
            return engine::Err(
                MassModelError(fmt::format("{} is missing equipped weapon mass geometry", id.text())));
        CharacterMass m;
        m.body = weighted_mass(*body_areas, mass);
        m.equipped_weapon = weighted_mass(*weapon_areas, mass);
        // The weapon counts towards movement only if the configuration says so, but its geometry
        // is required either way.
        m.movement = mass.include_equipped_weapon_mass ? m.body + m.equipped_weapon : m.body;
        if (!positive_finite(m.body) || !positive_finite(m.movement))
            return engine::Err(
                MassModelError(fmt::format("{} does not derive a positive finite movement mass", id.text())));
        catalog.characters.emplace(id, m);
    }

    const auto find_movement = [&](const char* key) -> std::optional<float> {
        const auto id = CharacterId::from_text(key);
        const auto it = catalog.characters.find(*id);
        if (it == catalog.characters.end()) return std::nullopt;
        return it->second.movement;
    };
    const auto hammerer = find_movement("hammerer");
    if (!hammerer) return engine::Err(MassModelError("missing Hammerer mass geometry"));
    const auto rogue = find_movement("rogue");
    if (!rogue) return engine::Err(MassModelError("missing Rogue mass geometry"));

    const float exponent = mass.speed_mass_exponent;
    // k is the Rogue's value on a scale where the Hammerer has 1. With masses 8 and 2 and an
    // exponent of 0.5, k is the square root of 4, which is 2.
    const float k = std::pow(*hammerer / *rogue, exponent);
    // Written as a negation so that NaN fails too. It also keeps the divisor k - 1 below positive.
    if (!(k > 1.0f) || !std::isfinite(k))
        return engine::Err(MassModelError("the Rogue is not faster than the Hammerer"));

    const float slowest = speed.subzandrel_hammerer_tiles_per_second;
    const float fastest = speed.subzandrel_rogue_tiles_per_second;
    for (auto& [id, m] : catalog.characters) {
        // The share is 0 at the Hammerer's mass and 1 at the Rogue's. Continuing the example, mass
        // 4 gives (1.414 - 1) / 1 = 0.414, and with speeds from 2 to 6 that is about 3.66 tiles
        // per second.
        const float share = (std::pow(*hammerer / m.movement, exponent) - 1.0f) / (k - 1.0f);
        // Characters outside the two reference masses get the nearest end speed. Mass 18 in the
        // same example gives about -0.33, which becomes 0 and so the slowest speed.
        const float held = std::isnan(share) ? 0.0f : std::clamp(share, 0.0f, 1.0f);
        // Records whoever had to be adjusted. A NaN share is recorded as well, because NaN never
        // equals the value that replaced it.
        if (!(share == held)) catalog.clamped_characters.push_back(id);
        m.subzandrel_tiles_per_second = held * (fastest - slowest) + slowest;
        m.normal_speed_meters_per_second = speed.subworld04_factor * m.subzandrel_tiles_per_second;
        if (!positive_finite(m.normal_speed_meters_per_second))
            return engine::Err(
                MassModelError(fmt::format("{} does not derive a positive finite normal speed", id.text())));
    }
    // Already ascending: the map is ordered by the keys' bytes.
    return catalog;
}

// Returns a copy of the entry, or nothing for an unknown id, so changing the result does not
// affect the catalog.
std::optional<CharacterMass> CharacterMassCatalog::character(const CharacterId& id) const {
    const auto it = characters.find(id);
    if (it == characters.end()) return std::nullopt;
    return it->second;
}

}  // namespace zandrel_simulation
