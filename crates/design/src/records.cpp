// Readers and validity checks of the JSON design records.
#include "zandrel_design/records.hpp"

#include <array>
#include <string_view>
#include <unordered_set>

#include "checks.hpp"
#include "engine/reader/record.hpp"

namespace zandrel_design {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;
using namespace check;

namespace {

// Indexed by the numeric value of WindDirection, so the order must match the enumerators: SE has
// value 3 and finds "SE" at index 3. Reading and spelling_of share this table, which keeps the
// accepted and the produced spellings the same.
constexpr std::array<std::string_view, 8> wind_spellings{"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

// Not empty, no empty text, no text twice.
bool keeps_ability_list_rule(const std::vector<std::string>& names) {
    // Needed on its own because unique_names accepts an empty list.
    if (names.empty()) return false;
    // A single empty name would pass the uniqueness test, so empty names are looked for
    // separately.
    for (const std::string& name : names)
        if (name.empty()) return false;
    return unique_names(names);
}

}  // namespace

std::string_view spelling_of(WindDirection direction) {
    // Requires one of the eight enumerators, because operator[] does not check the index.
    return wind_spellings[static_cast<std::size_t>(direction)];
}

WindVector wind_vector(WindDirection direction) {
    // The squares of two such components add up to 1 within float precision, so a diagonal wind is
    // as strong as a straight one.
    constexpr float s = 0.70710677f;
    // Stored as {east, north} in enumerator order, clockwise from north: SE, value 3, gives {s,
    // -s}, which is east and south. The first element spells out its type because a bare brace
    // there would be taken as the start of the array's inner list.
    constexpr std::array<WindVector, 8> vectors{
        WindVector{0, 1}, {s, s}, {1, 0}, {s, -s}, {0, -1}, {-s, -s}, {-1, 0}, {-s, s},
    };
    return vectors[static_cast<std::size_t>(direction)];
}

bool unique_names(std::span<const std::string> names) {
    // Holds views of the caller's strings rather than copies; that is enough because the set does
    // not outlive the call.
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names)
        if (!seen.insert(name).second) return false;
    // For "Fly", "Blink", "Fly" the third insert fails and the loop returns early. "Fly" and "fly"
    // count as different names, since the comparison is exact.
    return true;
}

// ---- readers ----

Status read_value(Node node, WindDirection& out, const Rules&) {
    // The rules parameter is unnamed because this overload does not pass it on, unlike the record
    // readers below.
    return engine::reader::read_enum(node, out, "WindDirection", wind_spellings);
}

Status read_value(Node node, GridLook& out, const Rules& rules) {
    using namespace engine::reader;
    // Each JSON key is paired by hand with a member pointer. Both members are floats, so swapped
    // pointers would compile and silently exchange the two values; the same care applies to the
    // other readers.
    return read_record(node, out, rules, "GridLook", required("alpha", &GridLook::alpha),
                       required("pixels", &GridLook::pixels));
}

Status read_value(Node node, WindLook& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "WindLook", required("direction", &WindLook::direction),
                       required("lean", &WindLook::lean), required("sway", &WindLook::sway),
                       required("period_seconds", &WindLook::period_seconds),
                       required("gust_tiles", &WindLook::gust_tiles));
}

Status read_value(Node node, GroundLook& out, const Rules& rules) {
    using namespace engine::reader;
    // The schema version is read here like an ordinary number; whether it is the supported one is
    // decided in is_valid().
    return read_record(node, out, rules, "GroundLook",
                       required("schema_version", &GroundLook::schema_version),
                       required("grid", &GroundLook::grid), required("dirt", &GroundLook::dirt),
                       required("wind", &GroundLook::wind));
}

Status read_value(Node node, PortalSuctionLook& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "PortalSuctionLook",
                       required("turn_share", &PortalSuctionLook::turn_share),
                       required("end_scale", &PortalSuctionLook::end_scale),
                       required("stretch", &PortalSuctionLook::stretch),
                       required("shrink_start", &PortalSuctionLook::shrink_start),
                       required("across_exponent", &PortalSuctionLook::across_exponent));
}

Status read_value(Node node, PortalDesign& out, const Rules& rules) {
    using namespace engine::reader;
    // The name is read as free text; is_valid() is what demands "Portal".
    return read_record(
        node, out, rules, "PortalDesign", required("schema_version", &PortalDesign::schema_version),
        required("name_key", &PortalDesign::name_key), required("suction_look", &PortalDesign::suction_look));
}

Status read_value(Node node, MageEyeBeamsDesign& out, const Rules& rules) {
    using namespace engine::reader;
    using D = MageEyeBeamsDesign;
    // Eight of these members are floats with similar names, so a mismatched key and pointer would
    // pass the compiler and might still satisfy the range checks.
    return read_record(
        node, out, rules, "MageEyeBeamsDesign", required("schema_version", &D::schema_version),
        required("name_key", &D::name_key), required("minimum_charge_seconds", &D::minimum_charge_seconds),
        required("maximum_charge_seconds", &D::maximum_charge_seconds),
        required("forced_release_seconds", &D::forced_release_seconds),
        required("cooldown_seconds", &D::cooldown_seconds),
        required("projectile_speed_meters_per_second", &D::projectile_speed_meters_per_second),
        required("gaze_lock_seconds_per_charge_second", &D::gaze_lock_seconds_per_charge_second),
        required("range_meters_per_charge_second", &D::range_meters_per_charge_second),
        required("damage_per_charge_second", &D::damage_per_charge_second));
}

Status read_value(Node node, MageDesign& out, const Rules& rules) {
    using namespace engine::reader;
    using D = MageDesign;
    return read_record(node, out, rules, "MageDesign", required("schema_version", &D::schema_version),
                       required("asset_key", &D::asset_key),
                       required("ability_name_keys", &D::ability_name_keys),
                       required("pupil_size_ratio", &D::pupil_size_ratio),
                       required("pupil_edge_clearance_ratio", &D::pupil_edge_clearance_ratio),
                       required("laser_width_to_eye_width_ratio", &D::laser_width_to_eye_width_ratio));
}

Status read_value(Node node, HammerDesign& out, const Rules& rules) {
    using namespace engine::reader;
    using D = HammerDesign;
    return read_record(
        node, out, rules, "HammerDesign", required("schema_version", &D::schema_version),
        required("asset_key", &D::asset_key), required("ability_name_keys", &D::ability_name_keys),
        required("maximum_charge_seconds", &D::maximum_charge_seconds),
        required("grip_reach_seconds", &D::grip_reach_seconds), required("swing_seconds", &D::swing_seconds),
        required("embedded_seconds", &D::embedded_seconds),
        required("recovery_seconds", &D::recovery_seconds),
        required("scale_at_full_reach", &D::scale_at_full_reach),
        required("scale_at_full_charge", &D::scale_at_full_charge),
        required("maximum_inward_pull_ratio", &D::maximum_inward_pull_ratio));
}

Status read_value(Node node, EffectDesign& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "EffectDesign", required("name_key", &EffectDesign::name_key),
                       required("duration_seconds", &EffectDesign::duration_seconds));
}

Status read_value(Node node, ComponentEffectsDesign& out, const Rules& rules) {
    using namespace engine::reader;
    // Each entry carries its own list of EffectDesign records, so one component can cause several
    // effects.
    return read_record(node, out, rules, "ComponentEffectsDesign",
                       required("component_name", &ComponentEffectsDesign::component_name),
                       required("effects", &ComponentEffectsDesign::effects));
}

Status read_value(Node node, HammerStrikeDesign& out, const Rules& rules) {
    using namespace engine::reader;
    using D = HammerStrikeDesign;
    return read_record(node, out, rules, "HammerStrikeDesign", required("schema_version", &D::schema_version),
                       required("name_key", &D::name_key), required("base_damage", &D::base_damage),
                       required("charge_step_seconds", &D::charge_step_seconds),
                       required("charge_damage_percent_per_step", &D::charge_damage_percent_per_step),
                       required("component_effects", &D::component_effects));
}

Status read_value(Node node, CharacterDesign& out, const Rules& rules) {
    using namespace engine::reader;
    using D = CharacterDesign;
    // The weapon is the one optional member among these records. Missing means the character
    // carries none, while an empty text is present and is refused later by is_valid().
    return read_record(node, out, rules, "CharacterDesign", required("schema_version", &D::schema_version),
                       required("asset_key", &D::asset_key),
                       required("ability_name_keys", &D::ability_name_keys),
                       optional("equipped_weapon_asset_key", &D::equipped_weapon_asset_key));
}

// Like the other from_json functions below, this reads without checking values: a ground look with
// dirt 5 is a successful read. Callers must run is_valid() themselves, as load() does after
// reading all documents.
engine::Result<GroundLook, ReadError> GroundLook::from_json(std::string_view text) {
    return engine::reader::read_json<GroundLook>(text);
}
engine::Result<PortalDesign, ReadError> PortalDesign::from_json(std::string_view text) {
    return engine::reader::read_json<PortalDesign>(text);
}
engine::Result<MageEyeBeamsDesign, ReadError> MageEyeBeamsDesign::from_json(std::string_view text) {
    return engine::reader::read_json<MageEyeBeamsDesign>(text);
}
engine::Result<MageDesign, ReadError> MageDesign::from_json(std::string_view text) {
    return engine::reader::read_json<MageDesign>(text);
}
engine::Result<HammerDesign, ReadError> HammerDesign::from_json(std::string_view text) {
    return engine::reader::read_json<HammerDesign>(text);
}
engine::Result<HammerStrikeDesign, ReadError> HammerStrikeDesign::from_json(std::string_view text) {
    return engine::reader::read_json<HammerStrikeDesign>(text);
}
engine::Result<CharacterDesign, ReadError> CharacterDesign::from_json(std::string_view text) {
    return engine::reader::read_json<CharacterDesign>(text);
}

// ---- checks, each condition in the documented order ----

bool GroundLook::is_valid() const {
    // Both ends of each range are allowed: a lean of 0 or 2 passes and 2.5 fails. The wave's
    // period and length have lower bounds above zero, so neither can be 0, while lean, sway and
    // line width can.
    return schema_version == 1 && within(grid.alpha, 0.0f, 1.0f) && within(grid.pixels, 0.0f, 16.0f) &&
           within(dirt, 0.0f, 1.0f) && within(wind.lean, 0.0f, 2.0f) && within(wind.sway, 0.0f, 1.0f) &&
           within(wind.period_seconds, 0.5f, 60.0f) && within(wind.gust_tiles, 1.0f, 200.0f);
}

bool PortalDesign::is_valid() const {
    const PortalSuctionLook& look = suction_look;
    // turn_share and end_scale lie above 0 and up to 1, while shrink_start may be 0 but must stay
    // below 1, leaving some progress in which to shrink. The plain upper comparisons follow a
    // helper that has already refused NaN and infinity. Stretch and exponent have no upper limit.
    return schema_version == 1 && name_key == "Portal" && positive(look.turn_share) &&
           look.turn_share <= 1.0f && positive(look.end_scale) && look.end_scale <= 1.0f &&
           at_least(look.stretch, 0.0f) && at_least(look.shrink_start, 0.0f) && look.shrink_start < 1.0f &&
           at_least(look.across_exponent, 1.0f);
}

bool MageEyeBeamsDesign::is_valid() const {
    // Keeps 0 < minimum <= maximum < forced release. With a minimum of 0.5 and a maximum of 2, a
    // forced release at 2 fails and one at 2.5 passes. The explicit isfinite is needed because
    // infinity would otherwise satisfy the last comparison.
    return schema_version == 1 && name_key == "EyeBeams" && positive(minimum_charge_seconds) &&
           at_least(maximum_charge_seconds, minimum_charge_seconds) &&
           std::isfinite(forced_release_seconds) && forced_release_seconds > maximum_charge_seconds &&
           positive(cooldown_seconds) && positive(projectile_speed_meters_per_second) &&
           positive(gaze_lock_seconds_per_charge_second) && positive(range_meters_per_charge_second) &&
           positive(damage_per_charge_second);
}

bool MageDesign::is_valid() const {
    // Expects schema version 2, as the character designs do, while the other records here expect
    // 1. The clearance may be 0, but the pupil size and laser width must be above 0; of those two,
    // only the laser width is capped at 1.
    return schema_version == 2 && asset_key == "mage" && keeps_ability_list_rule(ability_name_keys) &&
           positive(pupil_size_ratio) && within(pupil_edge_clearance_ratio, 0.0f, 1.0f) &&
           positive(laser_width_to_eye_width_ratio) && laser_width_to_eye_width_ratio <= 1.0f;
}

bool HammerDesign::is_valid() const {
    // The grip must reach its end strictly before the maximum charge, and the scales keep 0 < full
    // charge <= full reach <= 1: reach 0.8 with charge 0.9 fails, equal scales pass. Several
    // abilities are accepted here; load() narrows the list to the single strike.
    return schema_version == 1 && asset_key == "hammer" && keeps_ability_list_rule(ability_name_keys) &&
           positive(maximum_charge_seconds) && positive(grip_reach_seconds) &&
           grip_reach_seconds < maximum_charge_seconds && positive(swing_seconds) &&
           positive(embedded_seconds) && positive(recovery_seconds) && positive(scale_at_full_reach) &&
           scale_at_full_reach <= 1.0f && positive(scale_at_full_charge) &&
           scale_at_full_charge <= scale_at_full_reach && within(maximum_inward_pull_ratio, 0.0f, 1.0f);
}

bool HammerStrikeDesign::is_valid() const {
    // Written as negated helpers so that NaN is refused too, since each helper returns false for
    // it. A charge bonus of 0 percent is allowed, but a charge step of 0 seconds is not.
    if (schema_version != 1 || name_key != "HammerStrike" || !positive(base_damage) ||
        !positive(charge_step_seconds) || !at_least(charge_damage_percent_per_step, 0.0f))
        return false;
    // The names sit inside the entries, while unique_names needs a contiguous run of strings, so
    // they are copied out first.
    std::vector<std::string> component_names;
    for (const ComponentEffectsDesign& entry : component_effects) {
        if (entry.component_name.empty()) return false;
        // Starts afresh for each component: "STUNNED" may appear under two components but not
        // twice under the same one.
        std::vector<std::string> effect_names;
        for (const EffectDesign& effect : entry.effects) {
            // An effect must last longer than 0 seconds, so one without a duration has to be left
            // out of the list rather than written with 0.
            if (effect.name_key.empty() || !positive(effect.duration_seconds)) return false;
            effect_names.push_back(effect.name_key);
        }
        // A component with an empty effects list passes, as neither the loop nor the uniqueness
        // test objects to it.
        if (!unique_names(effect_names)) return false;
        component_names.push_back(entry.component_name);
    }
    // Compared after the loop, once the names are complete, so a bad effect is found before a
    // repeated component. A strike with no component effects at all is valid.
    return unique_names(component_names);
}

bool CharacterDesign::is_valid(std::string_view expected_asset_key) const {
    // An absent weapon passes and a present one must not be empty. Whether abilities and weapon
    // are known is not decided here but in character_profiles, which has the sets of known names.
    return schema_version == 2 && asset_key == expected_asset_key &&
           keeps_ability_list_rule(ability_name_keys) &&
           (!equipped_weapon_asset_key || !equipped_weapon_asset_key->empty());
}

}  // namespace zandrel_design
