// Whether a character lives, and the progress of its death confirmation, revival and respawns.
#pragma once

#include <cstdint>
#include <optional>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::life {

// DeathConfirming: dead, and the player holds confirm to accept it. Reviving: dead, another character
// is bringing it back.
enum class CharacterLifeState : std::uint8_t { Alive = 0, Dead = 1, DeathConfirming = 2, Reviving = 3 };

struct DeathConfirmationState {
    std::uint32_t held_ticks = 0;
    friend bool operator==(const DeathConfirmationState&, const DeathConfirmationState&) = default;
};

struct RevivalState {
    std::optional<std::uint64_t> reviver_actor_id{};  // the reviver's ActorId; absent while nobody revives
    std::uint32_t held_ticks = 0;
    friend bool operator==(const RevivalState&, const RevivalState&) = default;
};

// Respawns so far; the respawn rules also seed their choice of spawn spot with it.
struct RespawnState {
    std::uint32_t count = 0;
    friend bool operator==(const RespawnState&, const RespawnState&) = default;
};

}  // namespace zandrel_world_data::life

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(life::CharacterLifeState)
ZANDREL_WIRE_CODEC(life::DeathConfirmationState)
ZANDREL_WIRE_CODEC(life::RevivalState)
ZANDREL_WIRE_CODEC(life::RespawnState)
}  // namespace zandrel_world_data
