// Every character's mass from its drawn shape (area per mass class × the class's density) and the speed
// that mass gives it: the hammerer is the slowest and the rogue the fastest, everyone else in between by
// the ratio of masses. Built by the authoritative side; the client receives CharacterMass by replication.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass.hpp"

namespace zandrel_simulation {

class MassModelError {
  public:
    MassModelError() = default;
    explicit MassModelError(std::string message) : message_(std::move(message)) {}
    const std::string& text() const { return message_; }
    std::string debug() const;
    friend bool operator==(const MassModelError&, const MassModelError&) = default;

  private:
    std::string message_;
};

// Resource: the CharacterMass of every character of the mass geometry.
class CharacterMassCatalog {
  public:
    using CharacterId = zandrel_world_data::identity::CharacterId;

    std::map<CharacterId, zandrel_world_data::mass::CharacterMass> characters;
    // Characters whose speed would lie beyond the hammerer's or the rogue's and was held there, ascending
    // by the bytes of their keys.
    std::vector<CharacterId> clamped_characters;

    // Characters are visited in ascending key order, so when several would fail the first of them names
    // the error.
    static engine::Result<CharacterMassCatalog, MassModelError> from_geometry(
        const zandrel_design::ZandrelDesign& design,
        const zandrel_content::derived::CharacterMassGeometryCatalog& geometry);

    std::optional<zandrel_world_data::mass::CharacterMass> character(const CharacterId& id) const;

    friend bool operator==(const CharacterMassCatalog&, const CharacterMassCatalog&) = default;
};

}  // namespace zandrel_simulation
