// Loading the eleven embedded design documents into one checked GameDesign, and the character
// profiles built from the character designs. Nothing is cached: every call reads and checks afresh.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_design/design_error.hpp"
#include "zandrel_design/records.hpp"
#include "zandrel_world_data/health_geometry.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass_model.hpp"

namespace zandrel_design {

using zandrel_world_data::identity::CharacterId;

// The abilities and weapon of one playable character.
struct CharacterProfile {
    std::vector<std::string> ability_name_keys;  // in the order of its design
    std::optional<std::string> equipped_weapon_asset_key;
    friend bool operator==(const CharacterProfile&, const CharacterProfile&) = default;
};

struct GameDesign {
    HammerDesign hammer;
    HammerStrikeDesign hammer_strike;
    CharacterDesign hammerer;
    CharacterDesign zafire;
    CharacterDesign sorcerer;
    MageDesign mage;
    MageEyeBeamsDesign eye_beams;
    PortalDesign portal;
    GroundLook ground_look;
    zandrel_world_data::mass::MassModelDefinition mass_model;
    zandrel_world_data::health_geometry::HealthGeometryDefinition health_geometry;
    // One profile per playable character: the hammerer, the zafire, the sorcerer and the mage.
    std::map<CharacterId, CharacterProfile> profiles;
};

// The eleven document texts in reading order; `embedded()` gives the ones built into the program.
struct DesignTexts {
    std::string_view hammer;
    std::string_view hammer_strike;
    std::string_view hammerer;
    std::string_view zafire;
    std::string_view sorcerer;
    std::string_view mage;
    std::string_view eye_beams;
    std::string_view portal;
    std::string_view ground_look;
    std::string_view mass_model;
    std::string_view health_geometry;

    static DesignTexts embedded();
};

// Reads all eleven texts in order (the first unreadable one fails with its "cannot parse …" message),
// then checks them in the fixed order, then builds the profiles. Nothing partial is returned.
engine::Result<GameDesign, DesignError> load(const DesignTexts& texts);

// load() of the embedded documents.
engine::Result<GameDesign, DesignError> load_embedded();

struct ProfileEntry {
    std::string_view asset_key;
    std::span<const std::string> ability_name_keys;
    std::optional<std::string_view> equipped_weapon_asset_key;
};

// Builds the profiles map in entry order: every ability must be known ("{key} references unknown
// ability '{name}'"), a weapon must be known ("{key} equips unknown weapon '{weapon}'"), the key must
// not be empty and must not repeat ("duplicate character design '{key}'").
engine::Result<std::map<CharacterId, CharacterProfile>, DesignError> character_profiles(
    std::span<const ProfileEntry> entries, const std::set<std::string, std::less<>>& known_abilities,
    const std::set<std::string, std::less<>>& known_weapons);

}  // namespace zandrel_design
