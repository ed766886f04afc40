// The game's replicated components in one table: one row per component, in the order both ends register
// them (function indices 1 on, after the layer's role), with its mode, prediction and smoothing. The wire
// name of a row is its type's qualified name, so a type and its name cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "engine/ecs/entity.hpp"
#include "engine/net/replication_receive.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_network {

template <class T>
struct Replicated {
    using type = T;
    engine::net::ReplicationMode mode = engine::net::ReplicationMode::OnChange;
    // Rolled back and re-simulated on the entity the client controls.
    bool predicted = false;
    // After a rollback the drawn value eases toward the corrected one instead of jumping.
    bool visually_corrected = false;
    // Remote entities are shown between two server states blended by this; none: shown as received.
    T (*interpolate)(const T& start, const T& end, float t) = nullptr;
};

// Per axis start + (end − start) × t; t is not clamped, so beyond 1 it extrapolates.
zandrel_world_data::movement::WorldPosition interpolate_position(
    const zandrel_world_data::movement::WorldPosition& start,
    const zandrel_world_data::movement::WorldPosition& end, float t);

namespace replicated_rows {

namespace wd = zandrel_world_data;
inline constexpr auto once = engine::net::ReplicationMode::Once;
inline constexpr auto on_change = engine::net::ReplicationMode::OnChange;

// Changing a row, its place or the number of rows changes the replication digest: a new protocol.
inline constexpr std::tuple table{
    Replicated<wd::identity::ActorId>{.mode = once},
    Replicated<wd::identity::PlayerOwner>{.mode = once},
    Replicated<wd::identity::SelectedCharacter>{.mode = once},
    Replicated<wd::identity::TeamId>{.mode = once},
    Replicated<wd::mass::CharacterMass>{.mode = once, .predicted = true},
    Replicated<wd::subworld::Ankh>{.mode = once},
    Replicated<wd::subworld::ArenaInstance>{.mode = once},
    Replicated<wd::subworld::SubworldId>{.mode = on_change, .predicted = true},
    Replicated<wd::subworld::GridMover>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::MovementDirection>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::MovementVelocity>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::StaminaState>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::RunState>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::DashState>{.mode = on_change, .predicted = true},
    Replicated<wd::jump::JumpState>{.mode = on_change, .predicted = true},
    Replicated<wd::jump::CanJump>{.mode = on_change, .predicted = true},
    Replicated<wd::jump::CanFly>{.mode = on_change, .predicted = true},
    Replicated<wd::jump::CanBlink>{.mode = on_change, .predicted = true},
    Replicated<wd::jump::CanTeleport>{.mode = on_change, .predicted = true},
    Replicated<wd::portal::PortalState>{.mode = on_change, .predicted = true},
    Replicated<wd::portal::CanPortal>{.mode = on_change, .predicted = true},
    Replicated<wd::portal::Portal>{.mode = on_change},
    Replicated<wd::jump::CameraRadius>{.mode = on_change, .predicted = true},
    Replicated<wd::jump::CameraFollow>{.mode = on_change, .predicted = true},
    Replicated<wd::status::StatusEffectState>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::BodyFacing>{.mode = on_change, .predicted = true},
    Replicated<wd::combat::GazeDirection>{.mode = on_change, .predicted = true},
    Replicated<wd::combat::WeaponAimState>{.mode = on_change, .predicted = true},
    Replicated<wd::combat::HammerAttackState>{.mode = on_change, .predicted = true},
    Replicated<wd::combat::MageAttackState>{.mode = on_change, .predicted = true},
    Replicated<wd::combat::CharacterHealth>{.mode = on_change, .predicted = true},
    Replicated<wd::life::CharacterLifeState>{.mode = on_change, .predicted = true},
    Replicated<wd::life::DeathConfirmationState>{.mode = on_change, .predicted = true},
    Replicated<wd::life::RevivalState>{.mode = on_change, .predicted = true},
    Replicated<wd::life::RespawnState>{.mode = on_change, .predicted = true},
    Replicated<wd::movement::WorldPosition>{.mode = on_change,
                                            .predicted = true,
                                            .visually_corrected = true,
                                            .interpolate = &interpolate_position},
};

}  // namespace replicated_rows

inline constexpr const auto& replicated_table = replicated_rows::table;
inline constexpr std::size_t replicated_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(replicated_table)>>;
static_assert(replicated_count == 36,
              "a row added or removed: bump the protocol and update docs/protocol.md");

// The wire name of a row's type, e.g. "zandrel_world_data::identity::TeamId".
template <class T>
constexpr std::string_view replicated_name() {
    return engine::detail::type_name<T>();
}

// Applies f to every row in table order.
template <class F>
constexpr void for_each_replicated(F&& f) {
    std::apply([&](const auto&... row) { (f(row), ...); }, replicated_table);
}

struct ReplicatedComponent {
    std::string_view type_name;
    engine::net::ReplicationMode mode;
    bool predicted;
};
// The table's names, modes and prediction by position (function index − 1).
inline constexpr std::array<ReplicatedComponent, replicated_count> replicated_components = std::apply(
    [](const auto&... row) {
        return std::array<ReplicatedComponent, replicated_count>{
            ReplicatedComponent{replicated_name<typename std::remove_cvref_t<decltype(row)>::type>(),
                                row.mode, row.predicted}...};
    },
    replicated_table);

namespace detail {
constexpr bool names_are_portable() {
    for (std::size_t i = 0; i < replicated_components.size(); ++i) {
        const std::string_view name = replicated_components[i].type_name;
        // The digests hash these names: they must read the same from every compiler.
        if (!name.starts_with("zandrel_world_data::") || name.find_first_of(" <>,") != std::string_view::npos)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (replicated_components[j].type_name == name) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::names_are_portable(), "every replicated type has a plain, distinct qualified name");

}  // namespace zandrel_network
