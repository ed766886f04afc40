// The masses and speeds of one character, derived from the mass model by the simulation and stored whole.
#pragma once

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::mass {

// 20 bytes on the wire: the five f32 in this order.
struct CharacterMass {
    float body = 0.0f;
    float equipped_weapon = 0.0f;
    float movement = 0.0f;  // the mass that movement uses
    float normal_speed_meters_per_second = 0.0f;
    float subzandrel_tiles_per_second = 0.0f;  // tile-step speed on the Overworld
    friend bool operator==(const CharacterMass&, const CharacterMass&) = default;
};

}  // namespace zandrel_world_data::mass

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(mass::CharacterMass)
}  // namespace zandrel_world_data
