// Loading the design documents in their fixed order and building the character profiles.
#include "zandrel_design/game_design.hpp"

#include <array>

#include "zandrel_embedded/zandrel_design_eye_beams_json.hpp"
#include "zandrel_embedded/zandrel_design_ground_look_json.hpp"
#include "zandrel_embedded/zandrel_design_hammer_json.hpp"
#include "zandrel_embedded/zandrel_design_hammer_strike_json.hpp"
#include "zandrel_embedded/zandrel_design_hammerer_json.hpp"
#include "zandrel_embedded/zandrel_design_health_geometry_json.hpp"
#include "zandrel_embedded/zandrel_design_mage_json.hpp"
#include "zandrel_embedded/zandrel_design_mass_model_json.hpp"
#include "zandrel_embedded/zandrel_design_portal_json.hpp"
#include "zandrel_embedded/zandrel_design_sorcerer_json.hpp"
#include "zandrel_embedded/zandrel_design_zafire_json.hpp"

namespace zandrel_design {

namespace {

// Reads one document into `out`; on failure the error names the document by its message prefix.
template <class Record>
bool read_document(std::string_view text, std::string_view what, Record& out,
                   std::optional<DesignError>& error) {
    // Works for a record type with a static from_json whose error offers to_string(), so the mass
    // model and health geometry from zandrel_world_data pass through the same path as the records
    // of this namespace.
    auto record = Record::from_json(text);
    if (!record) {
        error = DesignError("cannot parse " + std::string(what) + ": " + record.error().to_string());
        return false;
    }
    // Reached only after a successful read, so a document that cannot be read leaves `out` as the
    // caller passed it.
    out = std::move(record).value();
    return true;
}

// The hammer grants exactly one ability, and it is the HammerStrike design's.
bool hammer_references_strike_once(const HammerDesign& hammer, const HammerStrikeDesign& strike) {
    // The size is tested first, so front() is not called on an empty list. A list of HammerStrike
    // plus a second ability fails on its size, even though it contains the right name.
    return hammer.ability_name_keys.size() == 1 && hammer.ability_name_keys.front() == strike.name_key;
}

}  // namespace

DesignTexts DesignTexts::embedded() {
    // The initializers are matched by position and all have the same type, so two swapped lines
    // would still compile and hand each text to the wrong reader. Keep them in the order in which
    // DesignTexts declares its members.
    return DesignTexts{
        zandrel_embedded::zandrel_design_hammer_json(),
        zandrel_embedded::zandrel_design_hammer_strike_json(),
        zandrel_embedded::zandrel_design_hammerer_json(),
        zandrel_embedded::zandrel_design_zafire_json(),
        zandrel_embedded::zandrel_design_sorcerer_json(),
        zandrel_embedded::zandrel_design_mage_json(),
        zandrel_embedded::zandrel_design_eye_beams_json(),
        zandrel_embedded::zandrel_design_portal_json(),
        zandrel_embedded::zandrel_design_ground_look_json(),
        zandrel_embedded::zandrel_design_mass_model_json(),
        zandrel_embedded::zandrel_design_health_geometry_json(),
    };
}

engine::Result<GameDesign, DesignError> load(const DesignTexts& texts) {
    // Filled piece by piece, but each failing path below returns an error in its place, so a
    // half-filled design does not reach the caller.
    GameDesign design;
    // Stays empty until a read fails. The && chain stops at that first failure, so a later
    // document cannot replace the message.
    std::optional<DesignError> error;
    // Every document is read before any is checked, so an unreadable one wins over an invalid one.
    const bool read =
        read_document(texts.hammer, "hammer design", design.hammer, error) &&
        read_document(texts.hammer_strike, "HammerStrike design", design.hammer_strike, error) &&
        read_document(texts.hammerer, "hammerer design", design.hammerer, error) &&
        read_document(texts.zafire, "Zafire design", design.zafire, error) &&
        read_document(texts.sorcerer, "Sorcerer design", design.sorcerer, error) &&
        read_document(texts.mage, "Mage design", design.mage, error) &&
        read_document(texts.eye_beams, "EyeBeams design", design.eye_beams, error) &&
        read_document(texts.portal, "Portal design", design.portal, error) &&
        read_document(texts.ground_look, "ground look", design.ground_look, error) &&
        read_document(texts.mass_model, "mass design", design.mass_model, error) &&
        read_document(texts.health_geometry, "health geometry design", design.health_geometry, error);
    // Dereferencing is sound here: `read` is false only when read_document returned false, and it
    // sets the error before doing so.
    if (!read) return engine::Err(std::move(*error));

    const auto fail = [](const char* message) { return engine::Err(DesignError(message)); };
    // The order of these checks decides which message is reported when several designs are
    // invalid: with a bad hammer and a bad portal, the caller sees the hammer's message.
    if (!design.hammer.is_valid()) return fail("Hammer design is invalid");
    if (!design.hammer_strike.is_valid()) return fail("HammerStrike design is invalid");
    // Runs after both designs passed their own checks, so the strike's name is already known to be
    // "HammerStrike" and the hammer's list is known to be non-empty and free of repeats.
    if (!hammer_references_strike_once(design.hammer, design.hammer_strike))
        return fail("Hammer abilities must reference HammerStrike exactly once");
    // These three documents share one record type, so the expected key is what catches a text
    // supplied in another character's place. Together with the mage's own key check it also makes
    // the four profile keys distinct.
    if (!design.hammerer.is_valid("hammerer")) return fail("Hammerer design is invalid");
    if (!design.zafire.is_valid("zafire")) return fail("Zafire design is invalid");
    if (!design.sorcerer.is_valid("sorcerer")) return fail("Sorcerer design is invalid");
    // Both mage documents share one message, so it does not tell which of the two failed.
    if (!design.mage.is_valid() || !design.eye_beams.is_valid())
        return fail("Mage eye-beam design is invalid");
    if (!design.portal.is_valid()) return fail("Portal design is invalid");
    if (!design.ground_look.is_valid()) return fail("ground look is invalid");
    // Checked before the mass model although read after it. If both are invalid the health
    // geometry is reported; if both are unreadable, the mass design is.
    if (!design.health_geometry.is_valid()) return fail("health geometry design is invalid");
    if (!design.mass_model.is_valid()) return fail("mass design is invalid");

    // The first two names come from designs checked above, the rest are literals. An ability added
    // to a character document must also be added here, or loading fails with an unknown-ability
    // error.
    const std::set<std::string, std::less<>> known_abilities{design.hammer_strike.name_key,
                                                             design.eye_beams.name_key,
                                                             "Jump",
                                                             "Fly",
                                                             "Blink",
                                                             "Teleport",
                                                             "Portal"};
    // The hammer is the one weapon known here, so a hammerer document that names another weapon
    // fails in character_profiles.
    const std::set<std::string, std::less<>> known_weapons{design.hammer.asset_key};
    // The zafire's and the sorcerer's documents may name a weapon; only the hammerer carries one.
    std::optional<std::string_view> hammerer_weapon;
    // This is a view into the string held by `design`, which therefore must not change until the
    // profiles are built.
    if (design.hammerer.equipped_weapon_asset_key)
        hammerer_weapon = *design.hammerer.equipped_weapon_asset_key;
    // The entries borrow keys and lists from `design` without copying them. Their order decides
    // which character's error is reported first.
    const std::array<ProfileEntry, 4> entries{
        ProfileEntry{design.hammerer.asset_key, design.hammerer.ability_name_keys, hammerer_weapon},
        ProfileEntry{design.zafire.asset_key, design.zafire.ability_name_keys, std::nullopt},
        ProfileEntry{design.sorcerer.asset_key, design.sorcerer.ability_name_keys, std::nullopt},
        ProfileEntry{design.mage.asset_key, design.mage.ability_name_keys, std::nullopt},
    };
    auto profiles = character_profiles(entries, known_abilities, known_weapons);
    if (!profiles) return engine::Err(std::move(profiles).error());
    design.profiles = std::move(profiles).value();
    return design;
}

engine::Result<GameDesign, DesignError> load_embedded() { return load(DesignTexts::embedded()); }

engine::Result<std::map<CharacterId, CharacterProfile>, DesignError> character_profiles(
    std::span<const ProfileEntry> entries, const std::set<std::string, std::less<>>& known_abilities,
    const std::set<std::string, std::less<>>& known_weapons) {
    std::map<CharacterId, CharacterProfile> profiles;
    for (const ProfileEntry& entry : entries) {
        for (const std::string& ability : entry.ability_name_keys) {
            // Abilities come before the weapon, so an entry with an unknown ability and an unknown
            // weapon reports the ability.
            if (!known_abilities.contains(ability))
                return engine::Err(DesignError(std::string(entry.asset_key) +
                                               " references unknown ability '" + ability + "'"));
        }
        // The set holds std::string but is searched with a string_view; the transparent
        // std::less<> comparator makes that possible without a temporary string. An entry without
        // a weapon skips the test.
        if (entry.equipped_weapon_asset_key && !known_weapons.contains(*entry.equipped_weapon_asset_key))
            return engine::Err(DesignError(std::string(entry.asset_key) + " equips unknown weapon '" +
                                           std::string(*entry.equipped_weapon_asset_key) + "'"));
        // The key is examined after the abilities and the weapon, so an entry with an empty key
        // and an unknown ability gets the ability message. Keys coming from load() are already
        // known to be non-empty.
        std::optional<CharacterId> id = CharacterId::from_text(entry.asset_key);
        if (!id) return engine::Err(DesignError("character asset key must not be empty"));
        // Copies the borrowed texts into owned strings, so the profile stays valid after the
        // entries and the design they point into are gone.
        CharacterProfile profile{
            std::vector<std::string>(entry.ability_name_keys.begin(), entry.ability_name_keys.end()),
            entry.equipped_weapon_asset_key ? std::optional<std::string>(*entry.equipped_weapon_asset_key)
                                            : std::nullopt};
        // emplace keeps the existing profile when the key is taken and reports false: a second
        // "mage" entry ends the build with an error. The message uses entry.asset_key because `id`
        // has been moved from.
        if (!profiles.emplace(std::move(*id), std::move(profile)).second)
            return engine::Err(
                DesignError("duplicate character design '" + std::string(entry.asset_key) + "'"));
    }
    return profiles;
}

}  // namespace zandrel_design
