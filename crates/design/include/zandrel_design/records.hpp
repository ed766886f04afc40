// The JSON design records: the hammer and its HammerStrike ability, the character designs, the mage
// and its EyeBeams ability, the Portal ability with its suction look, and the look of the ground.
// Each top-level record reads from one JSON text and has a validity check that changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/reader/error.hpp"

namespace zandrel_design {

using engine::reader::ReadError;

// The compass direction the wind blows toward, written as the exact upper-case spelling.
enum class WindDirection : std::uint8_t { N, NE, E, SE, S, SW, W, NW };

struct WindVector {
    float east = 0.0f;
    float north = 0.0f;
    friend bool operator==(const WindVector&, const WindVector&) = default;
};

// The unit vector of a direction; diagonals use the single-precision √½ (0.70710677).
WindVector wind_vector(WindDirection direction);
std::string_view spelling_of(WindDirection direction);

struct GridLook {
    float alpha = 0.0f;   // opacity of the grid lines
    float pixels = 0.0f;  // line width in screen pixels, the same at every zoom
    friend bool operator==(const GridLook&, const GridLook&) = default;
};

struct WindLook {
    WindDirection direction = WindDirection::N;
    float lean = 0.0f;            // how far the blades are blown; 0 blows nothing
    float sway = 0.0f;            // swell and ebb of the lean by a travelling wave, as a share of it
    float period_seconds = 0.0f;  // one period of that wave
    float gust_tiles = 0.0f;      // the wave's length along the wind
    friend bool operator==(const WindLook&, const WindLook&) = default;
};

struct GroundLook {
    std::uint32_t schema_version = 0;
    GridLook grid;
    float dirt = 0.0f;  // 0: the green wash is the ground, 1: all brown dirt
    WindLook wind;

    bool is_valid() const;
    static engine::Result<GroundLook, ReadError> from_json(std::string_view text);
    friend bool operator==(const GroundLook&, const GroundLook&) = default;
};

// How a character is drawn into a portal; progress runs from 0 to 1 over the suction.
struct PortalSuctionLook {
    float turn_share = 0.0f;       // share of the progress spent turning toward the portal
    float end_scale = 0.0f;        // scale when the suction ends
    float stretch = 0.0f;          // extra stretch along the pull, 1 + stretch at mid-progress
    float shrink_start = 0.0f;     // progress from which the character shrinks along the pull
    float across_exponent = 0.0f;  // width goes from 1 to end_scale as (1 − progress)^exponent
    friend bool operator==(const PortalSuctionLook&, const PortalSuctionLook&) = default;
};

struct PortalDesign {
    std::uint32_t schema_version = 0;
    std::string name_key;
    PortalSuctionLook suction_look;

    bool is_valid() const;
    static engine::Result<PortalDesign, ReadError> from_json(std::string_view text);
    friend bool operator==(const PortalDesign&, const PortalDesign&) = default;
};

// The mage's EyeBeams ability; durations in seconds, rates per second of charge.
struct MageEyeBeamsDesign {
    std::uint32_t schema_version = 0;
    std::string name_key;
    float minimum_charge_seconds = 0.0f;  // a release before this fires nothing
    float maximum_charge_seconds = 0.0f;  // the charge stops growing here
    float forced_release_seconds = 0.0f;  // a charge held this long fires by itself
    float cooldown_seconds = 0.0f;
    float projectile_speed_meters_per_second = 0.0f;
    float gaze_lock_seconds_per_charge_second = 0.0f;
    float range_meters_per_charge_second = 0.0f;
    float damage_per_charge_second = 0.0f;

    bool is_valid() const;
    static engine::Result<MageEyeBeamsDesign, ReadError> from_json(std::string_view text);
    friend bool operator==(const MageEyeBeamsDesign&, const MageEyeBeamsDesign&) = default;
};

struct MageDesign {
    std::uint32_t schema_version = 0;
    std::string asset_key;
    std::vector<std::string> ability_name_keys;
    float pupil_size_ratio = 0.0f;                // pupil size relative to its eye
    float pupil_edge_clearance_ratio = 0.0f;      // clearance between pupil and eye edge, as a share
    float laser_width_to_eye_width_ratio = 0.0f;  // eye-beam width as a share of the eye's width

    bool is_valid() const;
    static engine::Result<MageDesign, ReadError> from_json(std::string_view text);
    friend bool operator==(const MageDesign&, const MageDesign&) = default;
};

// The hammer weapon: five phase durations in seconds, then the hammer visual's pose values.
struct HammerDesign {
    std::uint32_t schema_version = 0;
    std::string asset_key;
    std::vector<std::string> ability_name_keys;
    float maximum_charge_seconds = 0.0f;
    float grip_reach_seconds = 0.0f;
    float swing_seconds = 0.0f;
    float embedded_seconds = 0.0f;
    float recovery_seconds = 0.0f;
    float scale_at_full_reach = 0.0f;
    float scale_at_full_charge = 0.0f;
    float maximum_inward_pull_ratio = 0.0f;

    bool is_valid() const;
    static engine::Result<HammerDesign, ReadError> from_json(std::string_view text);
    friend bool operator==(const HammerDesign&, const HammerDesign&) = default;
};

struct EffectDesign {
    std::string name_key;  // the strike rules act on "STUNNED"
    float duration_seconds = 0.0f;
    friend bool operator==(const EffectDesign&, const EffectDesign&) = default;
};

// The status effects of a strike that hits one named component of a character.
struct ComponentEffectsDesign {
    std::string component_name;
    std::vector<EffectDesign> effects;
    friend bool operator==(const ComponentEffectsDesign&, const ComponentEffectsDesign&) = default;
};

struct HammerStrikeDesign {
    std::uint32_t schema_version = 0;
    std::string name_key;
    float base_damage = 0.0f;
    float charge_step_seconds = 0.0f;
    float charge_damage_percent_per_step = 0.0f;  // of base_damage, per completed charge step
    std::vector<ComponentEffectsDesign> component_effects;

    bool is_valid() const;
    static engine::Result<HammerStrikeDesign, ReadError> from_json(std::string_view text);
    friend bool operator==(const HammerStrikeDesign&, const HammerStrikeDesign&) = default;
};

// One playable character's abilities and weapon.
struct CharacterDesign {
    std::uint32_t schema_version = 0;
    std::string asset_key;
    std::vector<std::string> ability_name_keys;
    std::optional<std::string> equipped_weapon_asset_key;  // absent when missing or null

    // The checks of a character design, which must also carry the asset key the caller expects.
    bool is_valid(std::string_view expected_asset_key) const;
    static engine::Result<CharacterDesign, ReadError> from_json(std::string_view text);
    friend bool operator==(const CharacterDesign&, const CharacterDesign&) = default;
};

// True when no text occurs twice (byte for byte); an empty list passes.
bool unique_names(std::span<const std::string> names);

}  // namespace zandrel_design
