// The tuning document: the game's numeric tuning in six TOML tables, read into ZandrelDesign and
// checked value by value. The rule builders of the simulation check their tables again.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/result.hpp"
#include "engine/reader/error.hpp"
#include "zandrel_design/design_error.hpp"

namespace zandrel_design {

// Overworld step paces in tiles per second and the arena speed factor.
struct SpeedConfig {
    float subzandrel_hammerer_tiles_per_second = 0.0f;  // the slowest character
    float subzandrel_rogue_tiles_per_second = 0.0f;     // the fastest character
    float subworld04_factor = 0.0f;                     // arena speed as a multiple of the Overworld's
    friend bool operator==(const SpeedConfig&, const SpeedConfig&) = default;
};

// Density factor per mass class of the mass model, the exponent on mass ratios and the weapon switch.
struct MassConfig {
    float weightless_density_factor = 0.0f;
    float very_light_density_factor = 0.0f;
    float light_density_factor = 0.0f;
    float medium_density_factor = 0.0f;
    float heavy_density_factor = 0.0f;
    float very_heavy_density_factor = 0.0f;
    float speed_mass_exponent = 0.0f;
    bool include_equipped_weapon_mass = false;

    // Every factor finite and ≥ 0, the medium factor and the exponent > 0.
    bool is_valid() const;
    friend bool operator==(const MassConfig&, const MassConfig&) = default;
};

// Stamina, run, dash and knockdown; percentages of the maximum, durations in seconds.
struct LocomotionConfig {
    float default_max_stamina = 0.0f;
    float stamina_regeneration_percent_per_second = 0.0f;
    float run_speed_multiplier = 0.0f;
    float run_drain_per_second = 0.0f;
    float dash_cost_percent = 0.0f;
    float dash_speed_multiplier = 0.0f;
    float dash_duration_seconds = 0.0f;
    float dash_invulnerability_seconds = 0.0f;
    float knockdown_duration_seconds = 0.0f;
    float knockdown_damage_percent_max_hp = 0.0f;

    bool is_valid() const;
    friend bool operator==(const LocomotionConfig&, const LocomotionConfig&) = default;
};

// Death confirmation, revival and respawn.
struct HealthConfig {
    float death_confirmation_seconds = 0.0f;
    float death_confirmation_initial_degrees_per_second = 0.0f;
    float death_confirmation_max_degrees_per_second = 0.0f;
    float revival_seconds = 0.0f;
    float revival_health_percent = 0.0f;
    float respawn_health_percent = 0.0f;
    float spawn_respawn_radius_meters = 0.0f;

    bool is_valid() const;
    friend bool operator==(const HealthConfig&, const HealthConfig&) = default;
};

// Weapon-aim turn rates in degrees per second: a default and per-character rates by asset key.
struct WeaponAimConfig {
    float default_degrees_per_second = 0.0f;
    std::map<std::string, float, std::less<>> character_degrees_per_second;  // may be left out

    // The default and every per-character rate finite and > 0, every key non-empty.
    bool is_valid() const;
    friend bool operator==(const WeaponAimConfig&, const WeaponAimConfig&) = default;
};

struct EyesConfig {
    float pupil_area_ratio = 0.0f;                 // share of an eye's area its pupil covers
    float hammerer_collision_radius_ratio = 0.0f;  // hammerer collision radius per pupil radius
    friend bool operator==(const EyesConfig&, const EyesConfig&) = default;
};

struct ZandrelDesign {
    SpeedConfig speed;
    MassConfig mass;
    LocomotionConfig locomotion;
    HealthConfig health;
    WeaponAimConfig weapon_aim;
    EyesConfig eyes;
    friend bool operator==(const ZandrelDesign&, const ZandrelDesign&) = default;
};

// Reads and checks a tuning document: "cannot parse Zandrel design: …" when it cannot be read,
// "Zandrel design is invalid" when any value fails its condition.
engine::Result<ZandrelDesign, DesignError> parse_zandrel_design(std::string_view text);

// The embedded tuning document, exactly as built into the program, and parse_zandrel_design of it.
std::string_view zandrel_embedded_text();
engine::Result<ZandrelDesign, DesignError> load_zandrel_embedded();

// Failure of load_zandrel_file: the system's error reading the file, unchanged, or the DesignError.
struct DesignFileError {
    std::variant<engine::reader::FileError, DesignError> cause;

    std::string to_string() const;
    friend bool operator==(const DesignFileError&, const DesignFileError&) = default;
};

// Reads the file at `path` (used as given) as UTF-8 text and parses it.
engine::Result<ZandrelDesign, DesignFileError> load_zandrel_file(const std::filesystem::path& path);

}  // namespace zandrel_design
