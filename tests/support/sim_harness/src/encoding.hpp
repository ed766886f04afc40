// Byte forms of the state a tick touches, for the digest and for comparing two worlds: records that
// travel use their wire encoding, the rest their fields in order; sets and maps go in a sorted order so
// that equal contents give equal bytes whatever their storage order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/ecs/entity.hpp"
#include "engine/net/timeline.hpp"
#include "sim_harness/state.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_subzandrel/movement_systems.hpp"
#include "zandrel_subzandrel/portal_systems.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/wire.hpp"

namespace sim_harness::encoding {

namespace wd = zandrel_world_data;

void put_u8(Bytes& out, std::uint8_t v);
void put_u32(Bytes& out, std::uint32_t v);
void put_u64(Bytes& out, std::uint64_t v);
void put_f32(Bytes& out, float v);
void put_text(Bytes& out, std::string_view text);
void put_entity(Bytes& out, engine::Entity e);

// Every record with a wire codec.
template <class T>
void put(Bytes& out, const T& value) {
    wd::WireWriter writer(out);
    wd::encode(writer, value);
}

// The input state the networking layer keeps per character: its record.
template <class T>
void put(Bytes& out, const engine::net::ActionState<T>& v) {
    put(out, v.value);
}

void put(Bytes& out, const wd::input::MovementIntent& v);
void put(Bytes& out, const wd::input::GazeIntent& v);
void put(Bytes& out, const wd::input::AttackIntent& v);
void put(Bytes& out, const wd::input::AttackSecondaryIntent& v);
void put(Bytes& out, const wd::input::RunIntent& v);
void put(Bytes& out, const wd::input::DashIntent& v);
void put(Bytes& out, const wd::input::JumpIntent& v);
void put(Bytes& out, const wd::input::FlyIntent& v);
void put(Bytes& out, const wd::input::PortalIntent& v);
void put(Bytes& out, const wd::input::DeathConfirmIntent& v);
void put(Bytes& out, const wd::jump::VisionRadius& v);

void put(Bytes& out, const zandrel_subzandrel::TileSet& v);
void put(Bytes& out, const zandrel_subzandrel::jump::OccupiedTiles& v);
void put(Bytes& out, const zandrel_subzandrel::jump::ReservedTiles& v);
void put(Bytes& out, const zandrel_content::derived::WorldCollisionGeometryCatalog& v);
void put(Bytes& out, const zandrel_simulation::WorldColliderGrid& v);
void put(Bytes& out, const zandrel_subworld04::Arenas& v);

void put(Bytes& out, const zandrel_simulation::DamageDealt& v);
void put(Bytes& out, const zandrel_subzandrel::jump::JumpLanded& v);
void put(Bytes& out, const zandrel_subzandrel::movement::TileCollision& v);
void put(Bytes& out, const zandrel_subzandrel::movement::AnkhContact& v);
void put(Bytes& out, const zandrel_subzandrel::portal::PortalPlaced& v);
void put(Bytes& out, const zandrel_subzandrel::portal::PortalExitPlaced& v);

// XXH3-64 of the bytes.
std::uint64_t digest(std::span<const std::uint8_t> bytes);

}  // namespace sim_harness::encoding
