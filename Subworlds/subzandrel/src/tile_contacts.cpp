// Contacts of the tile steps about to begin: Ankhs first, then other characters.
#include "zandrel_subzandrel/tile_contacts.hpp"

#include <variant>

#include "zandrel_subzandrel/grid_direction.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel::movement {

namespace {

using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::portal::PortalPhase;

bool flying(const ContactCharacter& c) {
    return c.jump != nullptr && std::holds_alternative<JumpPhase::Flying>(c.jump->phase);
}

// Sucking does not count: a character still being drawn in remains an obstacle.
bool ghost(const ContactCharacter& c) {
    return c.portal != nullptr && (std::holds_alternative<PortalPhase::Ghost>(c.portal->phase) ||
                                   std::holds_alternative<PortalPhase::ExitPlacing>(c.portal->phase));
}

// The tile a character at rest would step onto in this tick, by the same rules as the tile steps.
std::optional<TileCoord> step_candidate(const ContactCharacter& c, const TileSet* reserved) {
    // A mover with a target is already under way, so a contact is found when a step begins and not
    // again during it. These tests mirror advance_tile_step; change both together, or contacts are
    // reported for steps that do not happen.
    if (c.subworld.value != 1 || c.mover.target) return std::nullopt;
    if (c.jump != nullptr && !std::holds_alternative<JumpPhase::Idle>(c.jump->phase)) return std::nullopt;
    if (c.portal != nullptr && !std::holds_alternative<PortalPhase::Idle>(c.portal->phase))
        return std::nullopt;
    if (c.life != nullptr && *c.life != zandrel_world_data::life::CharacterLifeState::Alive)
        return std::nullopt;
    const auto direction = grid_direction(c.intent.x, c.intent.y);
    if (!direction) return std::nullopt;
    const std::int64_t x = std::int64_t{c.mover.tile.x} + direction->x;
    const std::int64_t y = std::int64_t{c.mover.tile.y} + direction->y;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return std::nullopt;
    const TileCoord candidate{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    if (!world_map::is_enterable(candidate.x, candidate.y)) return std::nullopt;
    if (reserved != nullptr && reserved->contains(candidate)) return std::nullopt;
    return candidate;
}

}  // namespace

// Maps the Ankhs and the held tiles first, then goes through the characters once in span order.
// That order matters: an earlier character claims a free tile and a later one collides with it.
std::vector<TileContact> detect_contacts(std::span<const ContactCharacter> characters,
                                         std::span<const AnkhPlacement> ankhs, const TileSet* reserved) {
    TileMap<std::uint32_t> ankh_links;
    ankh_links.reserve(ankhs.size());
    for (const AnkhPlacement& ankh : ankhs) {
        if (ankh.subworld.value == 1) {
            // With two Ankhs on one tile the later one replaces the earlier.
            ankh_links[world_map::tile_of_position({ankh.position.x, ankh.position.y})] = ankh.link;
        }
    }
    // Where everyone stands or heads; dead characters are obstacles too, flyers and ghosts are not.
    TileMap<std::size_t> destinations;
    destinations.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const ContactCharacter& c = characters[i];
        if (c.subworld.value != 1 || flying(c) || ghost(c)) continue;
        // A mover under way is listed at its target, so the tile behind it is free. One that
        // begins its step in this pass keeps its old entry, so a follower stepping onto that tile
        // still collides.
        destinations[c.mover.target.value_or(c.mover.tile)] = i;
    }

    std::vector<TileContact> contacts;
    // Keeps a pair from being reported twice. If characters 0 and 1 each step onto the other's
    // tile, 0 reports the collision and 1 is skipped.
    std::vector<bool> handled(characters.size(), false);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (handled[i]) continue;
        const auto candidate = step_candidate(characters[i], reserved);
        if (!candidate) continue;
        // Looked up before the holders, so an Ankh wins over a character on the same tile. The
        // tile is not claimed, and a second character stepping there gets its own Ankh contact.
        if (const std::uint32_t* link = ankh_links.find(*candidate)) {
            handled[i] = true;
            // The 0 fills the other character's index, which has no meaning for an Ankh; a
            // collision fills the link with 0 in the same way. Check the kind before reading
            // either.
            contacts.push_back({TileContact::Kind::Ankh, i, *link, 0, *candidate});
            continue;
        }
        const std::size_t* holder = destinations.find(*candidate);
        if (holder != nullptr && *holder != i) {
            handled[i] = true;
            handled[*holder] = true;
            contacts.push_back({TileContact::Kind::Collision, i, 0, *holder, *candidate});
            continue;
        }
        // Claimed: a later character stepping here collides with this one.
        destinations[*candidate] = i;
    }
    return contacts;
}

}  // namespace zandrel_subzandrel::movement
