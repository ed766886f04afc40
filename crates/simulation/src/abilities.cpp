// The character ability catalog.
#include "zandrel_simulation/abilities.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "engine/core/debug_text.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/portal.hpp"

namespace zandrel_simulation {

namespace {

// Turns the ability names written in the game design into a per-character list of enum values, and
// later turns that list into the starting components of an entity. Names are checked once, while
// the catalog is built, so spawning works on enum values and has no failure path for a bad name.
// Parsing walks this array and compares against ability_name, so an ability missing here is
// rejected as not implemented even if the switches below handle it.
constexpr std::array<Ability, 7> kAbilities = {Ability::HammerStrike, Ability::EyeBeams, Ability::Jump,
                                               Ability::Fly,          Ability::Blink,    Ability::Teleport,
                                               Ability::Portal};

// Exact and case-sensitive: "jump" is not "Jump".
std::optional<Ability> parse_ability(std::string_view name) {
    for (Ability ability : kAbilities)
        if (ability_name(ability) == name) return ability;
    return std::nullopt;
}

}  // namespace

// Also defines the spelling the design must use, because parse_ability compares against these
// strings; changing one changes which designs load. The views point at string literals, so they
// stay valid for the whole run.
std::string_view ability_name(Ability ability) {
    switch (ability) {
        case Ability::HammerStrike:
            return "HammerStrike";
        case Ability::EyeBeams:
            return "EyeBeams";
        case Ability::Jump:
            return "Jump";
        case Ability::Fly:
            return "Fly";
        case Ability::Blink:
            return "Blink";
        case Ability::Teleport:
            return "Teleport";
        case Ability::Portal:
            return "Portal";
    }
    return "";
}

std::string AbilityError::debug() const { return "AbilityError(" + engine::debug_quoted(message_) + ")"; }

// All or nothing: the first unknown name returns an error and the partly filled catalog is
// dropped. Order and repeats in a profile's list are kept, and a profile without abilities still
// gets an entry, with an empty list.
engine::Result<CharacterAbilityCatalog, AbilityError> CharacterAbilityCatalog::from_design(
    const zandrel_design::GameDesign& design) {
    CharacterAbilityCatalog catalog;
    for (const auto& [character, profile] : design.profiles) {
        std::vector<Ability> abilities;
        abilities.reserve(profile.ability_name_keys.size());
        for (const std::string& name : profile.ability_name_keys) {
            const auto ability = parse_ability(name);
            if (!ability)
                return engine::Err(AbilityError(
                    fmt::format("{} needs ability '{}', which is not implemented", character.text(), name)));
            abilities.push_back(*ability);
        }
        catalog.abilities_by_character.emplace(character, std::move(abilities));
    }
    return catalog;
}

// A character without an entry gets no components, since abilities() then yields an empty span.
void CharacterAbilityCatalog::insert_ability_state(const CharacterId& character,
                                                   engine::EntityCommands& entity) const {
    namespace combat = zandrel_world_data::combat;
    namespace jump = zandrel_world_data::jump;
    namespace portal = zandrel_world_data::portal;
    for (Ability ability : abilities(character)) {
        switch (ability) {
            case Ability::HammerStrike:
                entity.insert(combat::WeaponAimState{0.0f, combat::WeaponTurnDirection::Clockwise});
                entity.insert(combat::HammerAttackState{});
                break;
            case Ability::EyeBeams:
                entity.insert(combat::MageAttackState{});
                break;
            case Ability::Jump:
                // Jump, Fly, Blink and Teleport share this state and differ only in their marker,
                // so each case inserts it itself and works without the other three.
                entity.insert(jump::JumpState{});
                entity.insert(jump::CanJump{});
                break;
            case Ability::Fly:
                entity.insert(jump::JumpState{});
                entity.insert(jump::CanFly{});
                break;
            case Ability::Blink:
                entity.insert(jump::JumpState{});
                entity.insert(jump::CanBlink{});
                break;
            case Ability::Teleport:
                entity.insert(jump::JumpState{});
                entity.insert(jump::CanTeleport{});
                break;
            case Ability::Portal:
                entity.insert(portal::PortalState{});
                entity.insert(portal::CanPortal{});
                break;
        }
    }
}

// The span borrows the catalog's own vector, so it must not outlive the catalog or a change to
// that entry. An unknown character and one with no abilities look the same to the caller.
std::span<const Ability> CharacterAbilityCatalog::abilities(const CharacterId& character) const {
    const auto it = abilities_by_character.find(character);
    if (it == abilities_by_character.end()) return {};
    return it->second;
}

}  // namespace zandrel_simulation
