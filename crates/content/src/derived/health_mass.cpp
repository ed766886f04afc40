// Health and mass catalogs of the characters, built from the content and the two definitions that
// name each character's components. Either is built whole or not at all.
#include "zandrel_content/derived/health_mass.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "zandrel_content/derived/geometry.hpp"

namespace zandrel_content::derived {
namespace {

using zandrel_world_data::mass::ComponentMassClass;

// Searches by name, not by component id, since the health and mass definitions refer to components
// by name. Where names repeat, the first component is returned.
const manifest::RuntimeComponent* component_named(const manifest::RuntimeManifest& manifest,
                                                  std::string_view name) {
    for (const auto& c : manifest.components)
        if (c.name == name) return &c;
    return nullptr;
}

// Gives the sum a class adds to, as a pointer into `areas`. A null result means the component
// takes no part in the mass; callers must test for it.
float* class_sum(DensityAreas& areas, ComponentMassClass mass_class) {
    switch (mass_class) {
        case ComponentMassClass::weightless:
            return &areas.weightless;
        case ComponentMassClass::very_light:
            return &areas.very_light;
        case ComponentMassClass::light:
            return &areas.light;
        case ComponentMassClass::medium:
            return &areas.medium;
        case ComponentMassClass::heavy:
            return &areas.heavy;
        case ComponentMassClass::very_heavy:
            return &areas.very_heavy;
        case ComponentMassClass::excluded:
            return nullptr;
    }
    return nullptr;
}

DensityAreas& operator+=(DensityAreas& a, const DensityAreas& b) {
    a.weightless += b.weightless;
    a.very_light += b.very_light;
    a.light += b.light;
    a.medium += b.medium;
    a.heavy += b.heavy;
    a.very_heavy += b.very_heavy;
    return a;
}

// Returns a copy of the value, so the result stays valid independently of the map.
template <class Map>
auto find_value(const Map& map, const CharacterId& id) -> std::optional<typename Map::mapped_type> {
    const auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Writes a float without an exponent, using the fewest digits that read back as the same value.
// 1500 comes as 1.5e+03: digits 15, four whole places, so two zeros are appended. 0.00025 comes as
// 2.5e-04: three zeros go between the point and the digits 25.
std::string plain_decimal(float value) {
    // NaN and infinities must leave here, because the code below relies on finding an 'e' in the
    // text.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // Shortest round-trip digits as d.ddde±x; place the decimal point by hand instead of an exponent.
    const std::size_t e_at = text.find('e');
    std::string_view mantissa = text.substr(0, e_at);
    const int exponent = std::stoi(std::string(text.substr(e_at + 1)));
    std::string sign;
    // Taken off first so that the length of `digits` counts digits alone; it is put back at the
    // end.
    if (mantissa.starts_with('-')) {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa)
        if (c != '.') digits.push_back(c);
    std::string out;
    if (exponent >= 0) {
        // Number of digits before the decimal point: 12.5 is 1.25e+01, so the digits 125 are split
        // after the second.
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out = digits + std::string(whole - digits.size(), '0');
        } else {
            out = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return sign + out;
}

// Works in two passes: first each assignment is checked against the manifest, then the placed area
// of each component with a mesh is added to the sum of its class. Components that no assignment
// names count as medium, so an empty assignment list puts all the mesh area there.
engine::Result<DensityAreas, CharacterMassGeometryError> density_areas_for_manifest(
    const manifest::RuntimeManifest& manifest,
    std::span<const zandrel_world_data::mass::ComponentMassAssignment> assignments) {
    const auto fail = [](std::string text) {
        return engine::Err(CharacterMassGeometryError(std::move(text)));
    };
    // Checked up front because the summing pass looks from components to assignments and would not
    // notice a misspelled name; that component would just count as medium.
    for (const auto& assignment : assignments) {
        const manifest::RuntimeComponent* component = component_named(manifest, assignment.component_name);
        if (!component)
            return fail(fmt::format("{} mass assignments reference unknown Component {}", manifest.asset_key,
                                    assignment.component_name));
        // Without a mesh there is no area to weigh, so a density class for such a component is
        // treated as a mistake in the definition.
        if (!component->mesh && assignment.classification != ComponentMassClass::excluded)
            return fail(fmt::format("{} contour-only Component {} must be excluded from mass",
                                    manifest.asset_key, assignment.component_name));
    }

    DensityAreas sums;
    for (const auto& component : manifest.components) {
        if (!component.mesh) continue;
        // Of two assignments with one name the later one counts; a linear look beats hashing for the
        // dozen components of an asset.
        ComponentMassClass mass_class = ComponentMassClass::medium;
        for (auto it = assignments.rbegin(); it != assignments.rend(); ++it) {
            if (it->component_name == component.name) {
                mass_class = it->classification;
                break;
            }
        }
        float* sum = class_sum(sums, mass_class);
        // Excluded components leave before they are measured, so a broken parent chain or bad
        // index in one of them does not fail the catalog.
        if (!sum) continue;
        auto area = transformed_mesh_area(component, manifest.components);
        if (!area)
            return fail(fmt::format("cannot derive mass area for {} Component {}: {}", manifest.asset_key,
                                    component.name, area.error()));
        // Coordinates that are not finite or overflow can surface here as NaN or infinity; one
        // such area would spoil the whole class sum.
        if (!std::isfinite(*area) || *area < 0.0f)
            return fail(fmt::format("{} Component {} has invalid mass area {}", manifest.asset_key,
                                    component.name, plain_decimal(*area)));
        *sum += *area;
    }
    return sums;
}

// Measures first and scales second: the health areas of all characters are collected, the
// definition's names are checked, and then each area is divided by the Hammerer's. An area twice
// the Hammerer's gives twice kHammererMaxHp.
engine::Result<CharacterHealthCatalog, CharacterHealthError> CharacterHealthCatalog::from_content(
    const manifest::RuntimeContent& content,
    const zandrel_world_data::health_geometry::HealthGeometryDefinition& definition) {
    const auto fail = [](std::string text) { return engine::Err(CharacterHealthError(std::move(text))); };
    std::unordered_map<CharacterId, float> health_areas;
    for (const auto& [id, manifest] : content.characters()) {
        const auto* assignment = definition.character(id.text());
        // A character with no listed components is not an error; it has no health area and
        // receives 1 HP below.
        if (!assignment || assignment->components.empty()) continue;
        // A component listed twice is added twice.
        float sum = 0.0f;
        for (const std::string& name : assignment->components) {
            const manifest::RuntimeComponent* component = component_named(manifest, name);
            if (!component)
                return fail(fmt::format("{} health geometry names unknown Component {}", id.text(), name));
            if (!component->mesh)
                return fail(fmt::format(
                    "{} health geometry names Component {}, which draws an open Contour and has no area",
                    id.text(), name));
            auto area = transformed_mesh_area(*component, manifest.components);
            if (!area) return fail(std::move(area).error());
            sum += *area;
        }
        // Catches an overflowing sum as well as a shape flattened to zero area, for instance by a
        // scale of 0. For the Hammerer this also keeps the division below from dividing by zero.
        if (!std::isfinite(sum) || !(sum > 0.0f))
            return fail(fmt::format("{} health geometry encloses no positive area", id.text()));
        health_areas.emplace(id, sum);
    }
    // Checked only once every content character was measured.
    for (const auto& entry : definition.characters)
        if (!content.character(entry.asset_key))
            return fail(fmt::format("health geometry names unknown Character {}", entry.asset_key));

    // The Hammerer's area is the unit for all the others, so content without the Hammerer, or a
    // definition that lists no components for it, cannot yield a catalog.
    const auto reference = health_areas.find(*CharacterId::from_text("hammerer"));
    if (reference == health_areas.end()) return fail("missing Hammerer health area");
    const float reference_area = reference->second;

    CharacterHealthCatalog catalog;
    // Needs its own pass because the reference area is known only after the measuring loop, whose
    // order is undefined. Each content character gets an entry, measured or not.
    for (const auto& [id, manifest] : content.characters()) {
        const auto area = health_areas.find(id);
        const float hp = area == health_areas.end() ? 1.0f : area->second / reference_area * kHammererMaxHp;
        catalog.max_hp_by_character.emplace(id, hp);
    }
    return catalog;
}

// Empty for an id the content did not have; an unmeasured character still answers 1.
std::optional<float> CharacterHealthCatalog::max_hp(const CharacterId& id) const {
    return find_value(max_hp_by_character, id);
}

// Builds two sets of density areas per character, the body and the equipped weapons, and keeps
// them apart. The hammer is measured once and its areas are reused for each character that carries
// it.
engine::Result<CharacterMassGeometryCatalog, CharacterMassGeometryError>
CharacterMassGeometryCatalog::from_content(const manifest::RuntimeContent& content,
                                           const zandrel_world_data::mass::MassModelDefinition& definition) {
    const auto fail = [](std::string text) {
        return engine::Err(CharacterMassGeometryError(std::move(text)));
    };
    if (!definition.is_valid()) return fail("mass definition is invalid");
    const zandrel_world_data::mass::AssetMassAssignment* hammer_assignment = nullptr;
    for (const auto& weapon : definition.weapons) {
        if (weapon.asset_key == "hammer") {
            hammer_assignment = &weapon;
            break;
        }
    }
    // Required even if no character carries the hammer.
    if (!hammer_assignment) return fail("mass definition is missing Hammer");
    auto hammer = density_areas_for_manifest(content.hammer, hammer_assignment->components);
    if (!hammer) return engine::Err(std::move(hammer).error());

    CharacterMassGeometryCatalog catalog;
    for (const auto& [id, manifest] : content.characters()) {
        const zandrel_world_data::mass::CharacterMassAssignment* assignment = nullptr;
        for (const auto& entry : definition.characters) {
            if (entry.asset_key == id.text()) {
                assignment = &entry;
                break;
            }
        }
        // A character the definition does not mention is still weighed, with all its mesh area as
        // medium, and has no weapon added.
        auto body = assignment ? density_areas_for_manifest(manifest, assignment->components)
                               : density_areas_for_manifest(manifest, {});
        if (!body) return engine::Err(std::move(body).error());
        DensityAreas weapons;
        if (assignment) {
            // Each mention adds the hammer's areas again: with a heavy area of 0.2, listing it
            // twice gives 0.4. Any other key fails the whole catalog.
            for (const std::string& key : assignment->equipped_weapon_asset_keys) {
                if (key != "hammer")
                    return fail(fmt::format("{} references unsupported equipped weapon {}", id.text(), key));
                weapons += *hammer;
            }
        }
        // Both maps receive each id together, so body() and equipped_weapon() know the same
        // characters, including those that carry nothing.
        catalog.bodies.emplace(id, *body);
        catalog.equipped_weapons.emplace(id, weapons);
    }
    // Runs after the loop because `bodies` then holds each content character and can stand in for
    // the content. A text that is not a valid id is reported the same way as an unknown one.
    for (const auto& entry : definition.characters) {
        const auto id = CharacterId::from_text(entry.asset_key);
        if (!id || !catalog.bodies.contains(*id))
            return fail(fmt::format("mass definition names unknown Character {}", entry.asset_key));
    }
    return catalog;
}

// The ids come in the map's own order; a caller that needs a fixed order has to sort them.
std::vector<CharacterId> CharacterMassGeometryCatalog::character_ids() const {
    std::vector<CharacterId> ids;
    ids.reserve(bodies.size());
    for (const auto& [id, areas] : bodies) ids.push_back(id);
    return ids;
}

std::optional<DensityAreas> CharacterMassGeometryCatalog::body(const CharacterId& id) const {
    return find_value(bodies, id);
}

// An unarmed character still has an entry; an empty result means the id is unknown.
std::optional<DensityAreas> CharacterMassGeometryCatalog::equipped_weapon(const CharacterId& id) const {
    return find_value(equipped_weapons, id);
}

}  // namespace zandrel_content::derived
