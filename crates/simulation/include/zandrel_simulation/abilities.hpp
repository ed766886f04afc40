// Which character can do what: the ability names of the design turned once into a closed set, and the
// state and marker components each ability needs on a new character. Built by the side that creates
// characters (the server, tests); the client receives the components by replication.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/commands.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_world_data/identity.hpp"

namespace zandrel_simulation {

enum class Ability : std::uint8_t { HammerStrike, EyeBeams, Jump, Fly, Blink, Teleport, Portal };

// The design's name of an ability ("HammerStrike", …).
std::string_view ability_name(Ability ability);

class AbilityError {
  public:
    AbilityError() = default;
    explicit AbilityError(std::string message) : message_(std::move(message)) {}
    const std::string& text() const { return message_; }
    std::string debug() const;
    friend bool operator==(const AbilityError&, const AbilityError&) = default;

  private:
    std::string message_;
};

// Resource: every playable character's abilities in the order of its design; a name listed twice gives
// the ability twice.
class CharacterAbilityCatalog {
  public:
    using CharacterId = zandrel_world_data::identity::CharacterId;

    std::map<CharacterId, std::vector<Ability>> abilities_by_character;

    // Reads the character profiles of the design records (all four playable characters, the mage
    // included); fails on the first name that is not one of the seven abilities.
    static engine::Result<CharacterAbilityCatalog, AbilityError> from_design(
        const zandrel_design::GameDesign& design);

    // Queues, in ability order, the state and marker components of each of the character's abilities; a
    // character outside the catalog gets nothing.
    void insert_ability_state(const CharacterId& character, engine::EntityCommands& entity) const;

    // Empty for a character outside the catalog.
    std::span<const Ability> abilities(const CharacterId& character) const;

    friend bool operator==(const CharacterAbilityCatalog&, const CharacterAbilityCatalog&) = default;
};

}  // namespace zandrel_simulation
