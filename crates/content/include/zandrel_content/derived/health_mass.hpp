// Server-side catalogs that turn each character's drawn size into gameplay numbers: maximum hit points
// from the area of its health components, and body and weapon areas per density class for its mass.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/error.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_world_data/health_geometry.hpp"
#include "zandrel_world_data/mass_model.hpp"

namespace zandrel_content::derived {

using manifest::CharacterId;

class CharacterHealthError : public OneLineError<CharacterHealthError> {
  public:
    static constexpr std::string_view kTypeName = "CharacterHealthError";
    using OneLineError::OneLineError;
};

class CharacterMassGeometryError : public OneLineError<CharacterMassGeometryError> {
  public:
    static constexpr std::string_view kTypeName = "CharacterMassGeometryError";
    using OneLineError::OneLineError;
};

// Square metres per density class (every class but excluded), in this order.
struct DensityAreas {
    float weightless = 0.0f;
    float very_light = 0.0f;
    float light = 0.0f;
    float medium = 0.0f;
    float heavy = 0.0f;
    float very_heavy = 0.0f;
    friend bool operator==(const DensityAreas&, const DensityAreas&) = default;
};

// The Hammerer has 140 hit points; others scale by their health area against the Hammerer's.
class CharacterHealthCatalog {
  public:
    static constexpr float kHammererMaxHp = 140.0f;
    // Every character of the content has an entry.
    std::unordered_map<CharacterId, float> max_hp_by_character;

    static engine::Result<CharacterHealthCatalog, CharacterHealthError> from_content(
        const manifest::RuntimeContent& content,
        const zandrel_world_data::health_geometry::HealthGeometryDefinition& definition);
    std::optional<float> max_hp(const CharacterId& id) const;
};

class CharacterMassGeometryCatalog {
  public:
    // Both maps hold every character of the content; a character without weapons has zero areas.
    std::unordered_map<CharacterId, DensityAreas> bodies;
    std::unordered_map<CharacterId, DensityAreas> equipped_weapons;

    static engine::Result<CharacterMassGeometryCatalog, CharacterMassGeometryError> from_content(
        const manifest::RuntimeContent& content,
        const zandrel_world_data::mass::MassModelDefinition& definition);
    // In no fixed order.
    std::vector<CharacterId> character_ids() const;
    std::optional<DensityAreas> body(const CharacterId& id) const;
    std::optional<DensityAreas> equipped_weapon(const CharacterId& id) const;
};

// The manifest's fill-mesh areas summed per class; unassigned filled components count as medium.
engine::Result<DensityAreas, CharacterMassGeometryError> density_areas_for_manifest(
    const manifest::RuntimeManifest& manifest,
    std::span<const zandrel_world_data::mass::ComponentMassAssignment> assignments);

// Shortest decimal text that reads back as the same f32, never with an exponent: "-2", "0.375",
// "0.0000001"; "inf", "-inf", "NaN" for the non-finite values.
std::string plain_decimal(float value);

}  // namespace zandrel_content::derived
