// The wire codec of every record that travels. Each record is walked member by member in declaration
// order; the counts below are checked against the struct definitions at compile time.
#include "wire_fields.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_world_data {

namespace wire_fields {
// clang-format off
template <> inline constexpr int field_count<identity::ActorId> = 1;
// A count states how many members tie_fields must bind. The compiler refuses a wrong number, but
// it sees neither names nor meaning: swapping two members of the same type still compiles and
// changes the wire order in encode and decode alike.
template <> inline constexpr int field_count<identity::PlayerOwner> = 1;
template <> inline constexpr int field_count<identity::TeamId> = 1;
template <> inline constexpr int field_count<identity::SelectedCharacter> = 1;

// The intent types get a count but no codec line below. The count is what lets put and take walk
// an intent where it is a member of another record; its fields are then written in place, with no
// length or tag around them.
template <> inline constexpr int field_count<input::MovementIntent> = 2;
template <> inline constexpr int field_count<input::GazeIntent> = 2;
template <> inline constexpr int field_count<input::AttackIntent> = 1;
template <> inline constexpr int field_count<input::AttackSecondaryIntent> = 1;
template <> inline constexpr int field_count<input::RunIntent> = 1;
template <> inline constexpr int field_count<input::DashIntent> = 1;
template <> inline constexpr int field_count<input::JumpIntent> = 1;
template <> inline constexpr int field_count<input::FlyIntent> = 1;
template <> inline constexpr int field_count<input::PortalIntent> = 1;
template <> inline constexpr int field_count<input::DeathConfirmIntent> = 1;
// Ten is the widest record tie_fields can bind. An eleventh member needs a new branch and a raised
// limit there as well as a new count here.
template <> inline constexpr int field_count<input::PlayerInput> = 10;

template <> inline constexpr int field_count<movement::Position> = 2;
template <> inline constexpr int field_count<movement::WorldPosition> = 2;
template <> inline constexpr int field_count<movement::MovementDirection> = 2;
template <> inline constexpr int field_count<movement::MovementVelocity> = 2;
template <> inline constexpr int field_count<movement::StaminaState> = 2;
template <> inline constexpr int field_count<movement::RunState> = 3;
// With 5 stated, the struct is bound to exactly five names, so a struct of four or six members
// does not compile. The binding also needs every member to be accessible and declared in one
// class.
template <> inline constexpr int field_count<movement::DashState> = 5;
// Unlike a field count, an enum count is not compared with the enum by the compiler. It is what
// take hands to read_variant_index as the number of variants, so it has to be raised by hand with
// each new enumerator. Here 3 stands for the values 0, 1 and 2.
template <> inline constexpr std::uint32_t enum_count<movement::BodyFacing> = 3;

template <> inline constexpr int field_count<status::StatusEffectState> = 5;

template <> inline constexpr std::uint32_t enum_count<life::CharacterLifeState> = 4;
template <> inline constexpr int field_count<life::DeathConfirmationState> = 1;
template <> inline constexpr int field_count<life::RevivalState> = 2;
template <> inline constexpr int field_count<life::RespawnState> = 1;

template <> inline constexpr int field_count<combat::CharacterHealth> = 2;
template <> inline constexpr int field_count<combat::GazeDirection> = 2;
template <> inline constexpr std::uint32_t enum_count<combat::WeaponTurnDirection> = 2;
template <> inline constexpr int field_count<combat::WeaponAimState> = 2;
// The enumerator's value itself travels as the index, so values must run from 0 without gaps: five
// phases mean 0 to 4. Reordering enumerators changes the wire even though the count stays the
// same.
template <> inline constexpr std::uint32_t enum_count<combat::HammerAttackPhase> = 5;
template <> inline constexpr int field_count<combat::HammerAttackState> = 5;
template <> inline constexpr std::uint32_t enum_count<combat::MageAttackPhase> = 4;
template <> inline constexpr int field_count<combat::EyeBeamState> = 4;
// Also at the limit of ten members that tie_fields can bind.
template <> inline constexpr int field_count<combat::MageAttackState> = 10;

template <> inline constexpr int field_count<subworld::TileCoord> = 2;
template <> inline constexpr int field_count<subworld::SubworldId> = 1;
template <> inline constexpr int field_count<subworld::GridMover> = 4;
template <> inline constexpr int field_count<subworld::ArenaInstance> = 3;
template <> inline constexpr int field_count<subworld::Ankh> = 1;

// A stated 0 differs from the default -1: it means a record that is walked but writes nothing,
// where -1 stops the compilation. If this struct gains a member, the std::is_empty_v check in put
// fails until the count is corrected.
template <> inline constexpr int field_count<portal::portal_phase::Idle> = 0;
// Each phase struct needs its own count because the variant branch walks the active alternative as
// a record. The variant itself needs none, since its number of alternatives comes from
// std::variant_size_v; that is why PortalPhase has a codec line but no count.
template <> inline constexpr int field_count<portal::portal_phase::Placing> = 2;
template <> inline constexpr int field_count<portal::portal_phase::Sucking> = 3;
template <> inline constexpr int field_count<portal::portal_phase::Ghost> = 3;
template <> inline constexpr int field_count<portal::portal_phase::ExitPlacing> = 4;
template <> inline constexpr int field_count<portal::PortalState> = 4;
template <> inline constexpr int field_count<portal::Portal> = 5;
// An empty marker encodes to no bytes at all, and decoding one succeeds without touching the
// reader. Whether the marker is present has to be told by whatever surrounds it.
template <> inline constexpr int field_count<portal::CanPortal> = 0;

template <> inline constexpr std::uint32_t enum_count<jump::JumpKind> = 2;
template <> inline constexpr std::uint32_t enum_count<jump::AbilityClass> = 2;
template <> inline constexpr int field_count<jump::jump_phase::Idle> = 0;
// A phase with four members goes out as the variant index followed by those four fields. Idle adds
// nothing after its index.
template <> inline constexpr int field_count<jump::jump_phase::Charging> = 4;
template <> inline constexpr int field_count<jump::jump_phase::Flying> = 4;
template <> inline constexpr int field_count<jump::JumpState> = 6;
template <> inline constexpr int field_count<jump::CanJump> = 0;
template <> inline constexpr int field_count<jump::CanFly> = 0;
template <> inline constexpr int field_count<jump::CanBlink> = 0;
template <> inline constexpr int field_count<jump::CanTeleport> = 0;
template <> inline constexpr int field_count<jump::CameraRadius> = 2;
template <> inline constexpr std::uint32_t enum_count<jump::CameraFollow> = 2;

template <> inline constexpr int field_count<mass::CharacterMass> = 5;
// clang-format on
}  // namespace wire_fields

// Each line defines encode and decode for one type, so the WireCodec specialization must already
// be declared with both. These lines must also stay below the counts: they instantiate the member
// walk, and a count specialized after its first use is ill-formed. A type used only inside other
// records needs its count but no line here.
ZANDREL_WIRE_FIELD_CODEC(identity::ActorId)
ZANDREL_WIRE_FIELD_CODEC(identity::PlayerOwner)
ZANDREL_WIRE_FIELD_CODEC(identity::TeamId)
ZANDREL_WIRE_FIELD_CODEC(identity::SelectedCharacter)

ZANDREL_WIRE_FIELD_CODEC(input::PlayerInput)

ZANDREL_WIRE_FIELD_CODEC(movement::Position)
ZANDREL_WIRE_FIELD_CODEC(movement::WorldPosition)
ZANDREL_WIRE_FIELD_CODEC(movement::MovementDirection)
ZANDREL_WIRE_FIELD_CODEC(movement::MovementVelocity)
ZANDREL_WIRE_FIELD_CODEC(movement::StaminaState)
ZANDREL_WIRE_FIELD_CODEC(movement::RunState)
ZANDREL_WIRE_FIELD_CODEC(movement::DashState)
ZANDREL_WIRE_FIELD_CODEC(movement::BodyFacing)

ZANDREL_WIRE_FIELD_CODEC(status::StatusEffectState)

ZANDREL_WIRE_FIELD_CODEC(life::CharacterLifeState)
ZANDREL_WIRE_FIELD_CODEC(life::DeathConfirmationState)
ZANDREL_WIRE_FIELD_CODEC(life::RevivalState)
ZANDREL_WIRE_FIELD_CODEC(life::RespawnState)

ZANDREL_WIRE_FIELD_CODEC(combat::CharacterHealth)
ZANDREL_WIRE_FIELD_CODEC(combat::GazeDirection)
ZANDREL_WIRE_FIELD_CODEC(combat::WeaponTurnDirection)
ZANDREL_WIRE_FIELD_CODEC(combat::WeaponAimState)
ZANDREL_WIRE_FIELD_CODEC(combat::HammerAttackPhase)
ZANDREL_WIRE_FIELD_CODEC(combat::HammerAttackState)
ZANDREL_WIRE_FIELD_CODEC(combat::MageAttackPhase)
ZANDREL_WIRE_FIELD_CODEC(combat::EyeBeamState)
ZANDREL_WIRE_FIELD_CODEC(combat::MageAttackState)

ZANDREL_WIRE_FIELD_CODEC(subworld::TileCoord)
ZANDREL_WIRE_FIELD_CODEC(subworld::SubworldId)
ZANDREL_WIRE_FIELD_CODEC(subworld::GridMover)
ZANDREL_WIRE_FIELD_CODEC(subworld::ArenaInstance)
ZANDREL_WIRE_FIELD_CODEC(subworld::Ankh)

ZANDREL_WIRE_FIELD_CODEC(portal::PortalPhase)
ZANDREL_WIRE_FIELD_CODEC(portal::PortalState)
ZANDREL_WIRE_FIELD_CODEC(portal::Portal)
ZANDREL_WIRE_FIELD_CODEC(portal::CanPortal)

ZANDREL_WIRE_FIELD_CODEC(jump::JumpKind)
ZANDREL_WIRE_FIELD_CODEC(jump::AbilityClass)
ZANDREL_WIRE_FIELD_CODEC(jump::JumpPhase)
ZANDREL_WIRE_FIELD_CODEC(jump::JumpState)
ZANDREL_WIRE_FIELD_CODEC(jump::CanJump)
ZANDREL_WIRE_FIELD_CODEC(jump::CanFly)
ZANDREL_WIRE_FIELD_CODEC(jump::CanBlink)
ZANDREL_WIRE_FIELD_CODEC(jump::CanTeleport)
ZANDREL_WIRE_FIELD_CODEC(jump::CameraRadius)
ZANDREL_WIRE_FIELD_CODEC(jump::CameraFollow)

ZANDREL_WIRE_FIELD_CODEC(mass::CharacterMass)

}  // namespace zandrel_world_data
