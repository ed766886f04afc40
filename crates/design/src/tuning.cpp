// Reading and checking the tuning document.
#include "zandrel_design/tuning.hpp"

#include "checks.hpp"
#include "engine/reader/record.hpp"
#include "zandrel_embedded/zandrel_tuning_toml.hpp"

namespace zandrel_design {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;
using namespace check;

// Binds TOML keys to members by name and leaves ranges alone. A negative speed still reads
// successfully here and is turned down later by speed_is_valid, once the whole document has been
// read.
Status read_value(Node node, SpeedConfig& out, const Rules& rules) {
    using namespace engine::reader;
    using C = SpeedConfig;
    return read_record(
        node, out, rules, "SpeedConfig",
        required("subzandrel_hammerer_tiles_per_second", &C::subzandrel_hammerer_tiles_per_second),
        required("subzandrel_rogue_tiles_per_second", &C::subzandrel_rogue_tiles_per_second),
        required("subworld04_factor", &C::subworld04_factor));
}

// The seven numeric fields are range-checked in MassConfig::is_valid. include_equipped_weapon_mass
// is not looked at there, so whatever value was read for it is accepted.
Status read_value(Node node, MassConfig& out, const Rules& rules) {
    using namespace engine::reader;
    using C = MassConfig;
    return read_record(node, out, rules, "MassConfig",
                       required("weightless_density_factor", &C::weightless_density_factor),
                       required("very_light_density_factor", &C::very_light_density_factor),
                       required("light_density_factor", &C::light_density_factor),
                       required("medium_density_factor", &C::medium_density_factor),
                       required("heavy_density_factor", &C::heavy_density_factor),
                       required("very_heavy_density_factor", &C::very_heavy_density_factor),
                       required("speed_mass_exponent", &C::speed_mass_exponent),
                       required("include_equipped_weapon_mass", &C::include_equipped_weapon_mass));
}

// The dash cost and knockdown damage are percentages on a 0 to 100 scale, not fractions, as the
// bounds in is_valid show. Writing 0.25 to mean a quarter would pass the checks and give a quarter
// of one percent.
Status read_value(Node node, LocomotionConfig& out, const Rules& rules) {
    using namespace engine::reader;
    using C = LocomotionConfig;
    return read_record(
        node, out, rules, "LocomotionConfig", required("default_max_stamina", &C::default_max_stamina),
        required("stamina_regeneration_percent_per_second", &C::stamina_regeneration_percent_per_second),
        required("run_speed_multiplier", &C::run_speed_multiplier),
        required("run_drain_per_second", &C::run_drain_per_second),
        required("dash_cost_percent", &C::dash_cost_percent),
        required("dash_speed_multiplier", &C::dash_speed_multiplier),
        required("dash_duration_seconds", &C::dash_duration_seconds),
        required("dash_invulnerability_seconds", &C::dash_invulnerability_seconds),
        required("knockdown_duration_seconds", &C::knockdown_duration_seconds),
        required("knockdown_damage_percent_max_hp", &C::knockdown_damage_percent_max_hp));
}

// The two health percentages use the 0 to 100 scale. The two turn rates depend on each other,
// which is_valid checks after reading, so their order in the document does not matter.
Status read_value(Node node, HealthConfig& out, const Rules& rules) {
    using namespace engine::reader;
    using C = HealthConfig;
    return read_record(
        node, out, rules, "HealthConfig",
        required("death_confirmation_seconds", &C::death_confirmation_seconds),
        required("death_confirmation_initial_degrees_per_second",
                 &C::death_confirmation_initial_degrees_per_second),
        required("death_confirmation_max_degrees_per_second", &C::death_confirmation_max_degrees_per_second),
        required("revival_seconds", &C::revival_seconds),
        required("revival_health_percent", &C::revival_health_percent),
        required("respawn_health_percent", &C::respawn_health_percent),
        required("spawn_respawn_radius_meters", &C::spawn_respawn_radius_meters));
}

Status read_value(Node node, WeaponAimConfig& out, const Rules& rules) {
    using namespace engine::reader;
    using C = WeaponAimConfig;
    // The per-character rates are the one entry in this document's readers bound with defaulted
    // instead of required. An empty map is a valid result, because the loop in
    // WeaponAimConfig::is_valid then has nothing to reject.
    return read_record(node, out, rules, "WeaponAimConfig",
                       required("default_degrees_per_second", &C::default_degrees_per_second),
                       defaulted("character_degrees_per_second", &C::character_degrees_per_second));
}

Status read_value(Node node, EyesConfig& out, const Rules& rules) {
    using namespace engine::reader;
    using C = EyesConfig;
    return read_record(node, out, rules, "EyesConfig", required("pupil_area_ratio", &C::pupil_area_ratio),
                       required("hammerer_collision_radius_ratio", &C::hammerer_collision_radius_ratio));
}

// Binds the six top-level sections, whose member types have their own read_value overloads above.
// A new section needs an overload, an entry here and a check in parse_zandrel_design, since
// reading alone does not check ranges.
Status read_value(Node node, ZandrelDesign& out, const Rules& rules) {
    using namespace engine::reader;
    using D = ZandrelDesign;
    return read_record(node, out, rules, "ZandrelDesign", required("speed", &D::speed),
                       required("mass", &D::mass), required("locomotion", &D::locomotion),
                       required("health", &D::health), required("weapon_aim", &D::weapon_aim),
                       required("eyes", &D::eyes));
}

// Medium density and the exponent must be above zero, while the other density factors may be
// exactly zero. The factors are not compared with one another, so a heavy factor of 0.5 beside a
// medium factor of 1.0 passes.
bool MassConfig::is_valid() const {
    return at_least(weightless_density_factor, 0.0f) && at_least(very_light_density_factor, 0.0f) &&
           at_least(light_density_factor, 0.0f) && positive(medium_density_factor) &&
           at_least(heavy_density_factor, 0.0f) && at_least(very_heavy_density_factor, 0.0f) &&
           positive(speed_mass_exponent);
}

// Running may not be slower than the base speed: a multiplier of 1.0 passes and 0.9 fails. The
// dash multiplier just has to be positive. Invulnerability is bounded by the dash itself, so with
// a dash of 0.2 seconds a value of 0.3 is rejected.
bool LocomotionConfig::is_valid() const {
    return positive(default_max_stamina) && at_least(stamina_regeneration_percent_per_second, 0.0f) &&
           at_least(run_speed_multiplier, 1.0f) && at_least(run_drain_per_second, 0.0f) &&
           within(dash_cost_percent, 0.0f, 100.0f) && positive(dash_speed_multiplier) &&
           positive(dash_duration_seconds) &&
           within(dash_invulnerability_seconds, 0.0f, dash_duration_seconds) &&
           positive(knockdown_duration_seconds) && within(knockdown_damage_percent_max_hp, 0.0f, 100.0f);
}

// The maximum turn rate is checked against the initial one: 90 initial with 60 maximum fails,
// while equal rates pass. A respawn radius of zero is allowed, but both durations must be
// positive.
bool HealthConfig::is_valid() const {
    return positive(death_confirmation_seconds) &&
           at_least(death_confirmation_initial_degrees_per_second, 0.0f) &&
           at_least(death_confirmation_max_degrees_per_second,
                    death_confirmation_initial_degrees_per_second) &&
           positive(revival_seconds) && within(revival_health_percent, 0.0f, 100.0f) &&
           within(respawn_health_percent, 0.0f, 100.0f) && at_least(spawn_respawn_radius_meters, 0.0f);
}

bool WeaponAimConfig::is_valid() const {
    if (!positive(default_degrees_per_second)) return false;
    // One empty key or non-positive rate rejects the whole configuration. Keys are not compared
    // with known characters, so a misspelt name passes this check.
    for (const auto& [key, rate] : character_degrees_per_second)
        if (key.empty() || !positive(rate)) return false;
    return true;
}

namespace {

// The rogue must be at least as fast as the hammerer: 4.0 and 4.0 pass, 4.0 and 3.5 fail. Because
// the hammerer's speed must be positive, the rogue's is too.
bool speed_is_valid(const SpeedConfig& speed) {
    return positive(speed.subzandrel_hammerer_tiles_per_second) &&
           at_least(speed.subzandrel_rogue_tiles_per_second, speed.subzandrel_hammerer_tiles_per_second) &&
           positive(speed.subworld04_factor);
}

// The upper bounds differ: a pupil ratio of exactly 1.0 fails, while a collision ratio of exactly
// 1.0 passes.
bool eyes_are_valid(const EyesConfig& eyes) {
    return positive(eyes.pupil_area_ratio) && eyes.pupil_area_ratio < 1.0f &&
           positive(eyes.hammerer_collision_radius_ratio) && eyes.hammerer_collision_radius_ratio <= 1.0f;
}

}  // namespace

// Fails in two ways: a reading error keeps the reader's description behind a prefix, while a range
// error gives one fixed text that does not say which section was wrong.
engine::Result<ZandrelDesign, DesignError> parse_zandrel_design(std::string_view text) {
    auto design = engine::reader::read_toml<ZandrelDesign>(text);
    if (!design)
        return engine::Err(DesignError("cannot parse Zandrel design: " + design.error().to_string()));
    // Runs after a successful read because some checks compare two fields with each other. A
    // section added to ZandrelDesign goes unchecked until it is listed here.
    if (!speed_is_valid(design->speed) || !design->mass.is_valid() || !design->locomotion.is_valid() ||
        !design->health.is_valid() || !design->weapon_aim.is_valid() || !eyes_are_valid(design->eyes))
        return engine::Err(DesignError("Zandrel design is invalid"));
    return std::move(design).value();
}

std::string_view zandrel_embedded_text() { return zandrel_embedded::zandrel_tuning_toml(); }

// The embedded text takes the same path as a file's text, so it can fail with the same errors and
// callers must handle the result.
engine::Result<ZandrelDesign, DesignError> load_zandrel_embedded() {
    return parse_zandrel_design(zandrel_embedded_text());
}

// The first branch handles a file that could not be read; otherwise the cause must hold a
// DesignError. If the variant gained another alternative, std::get would throw for it, so it would
// need its own branch.
std::string DesignFileError::to_string() const {
    if (const auto* file = std::get_if<engine::reader::FileError>(&cause)) return file->to_string();
    return std::get<DesignError>(cause).text();
}

// Keeps the two kinds of failure apart in DesignFileError. The parser receives the text without
// the path, so a design error's message does not name the file.
engine::Result<ZandrelDesign, DesignFileError> load_zandrel_file(const std::filesystem::path& path) {
    auto text = engine::reader::read_text_file(path);
    if (!text) return engine::Err(DesignFileError{std::move(text).error()});
    auto design = parse_zandrel_design(*text);
    if (!design) return engine::Err(DesignFileError{std::move(design).error()});
    return std::move(design).value();
}

}  // namespace zandrel_design
