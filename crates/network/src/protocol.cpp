// The game's protocol registration, in the order both ends must share.
#include "zandrel_network/protocol.hpp"

#include <optional>

#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"
#include "zandrel_world_data/wire.hpp"

namespace zandrel_network {

namespace wd = zandrel_world_data;
using engine::net::ReplicationMode;

namespace {

constexpr ReplicationMode once = ReplicationMode::Once;
constexpr ReplicationMode on_change = ReplicationMode::OnChange;

template <class... T>
struct TypeList {};

using ReplicatedTypes =
    TypeList<wd::identity::ActorId, wd::identity::PlayerOwner, wd::identity::SelectedCharacter,
             wd::identity::TeamId, wd::mass::CharacterMass, wd::subworld::Ankh, wd::subworld::ArenaInstance,
             wd::subworld::SubworldId, wd::subworld::GridMover, wd::movement::MovementDirection,
             wd::movement::MovementVelocity, wd::movement::StaminaState, wd::movement::RunState,
             wd::movement::DashState, wd::jump::JumpState, wd::jump::CanJump, wd::jump::CanFly,
             wd::jump::CanBlink, wd::jump::CanTeleport, wd::portal::PortalState, wd::portal::CanPortal,
             wd::portal::Portal, wd::jump::CameraRadius, wd::jump::CameraFollow,
             wd::status::StatusEffectState, wd::movement::BodyFacing, wd::combat::GazeDirection,
             wd::combat::WeaponAimState, wd::combat::HammerAttackState, wd::combat::MageAttackState,
             wd::combat::CharacterHealth, wd::life::CharacterLifeState, wd::life::DeathConfirmationState,
             wd::life::RevivalState, wd::life::RespawnState, wd::movement::WorldPosition>;

template <class T>
void wire_encode(const T& value, engine::Bytes& out) {
    wd::WireWriter w(out);
    wd::encode(w, value);
}

template <class T>
engine::Result<T, std::string> wire_decode(engine::ByteSpan bytes, std::size_t& offset) {
    wd::WireReader r(bytes.subspan(offset));
    auto value = wd::decode<T>(r);
    if (!value) return engine::Err(wd::to_string(value.error()));
    offset += r.position();
    return std::move(*value);
}

template <class T>
void register_replicated(engine::World& world, const ReplicatedComponent& c) {
    const std::uint16_t index = engine::net::add_replicated<T>(world, std::string(c.type_name), c.mode,
                                                               &wire_encode<T>, &wire_decode<T>);
    if (c.predicted) engine::net::set_predicted(world, index);
    if constexpr (std::is_same_v<T, wd::movement::WorldPosition>) {
        engine::net::enable_visual_correction(world, index);
        engine::net::set_interpolation<T>(world, index, &interpolate_position);
    }
}

template <class... T>
void register_all(engine::World& world, TypeList<T...>) {
    std::size_t i = 0;
    (register_replicated<T>(world, replicated_components[i++]), ...);
}

std::optional<JoinRequest> read_join_request(engine::ByteSpan bytes) {
    auto r = decode_join_request(bytes);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<JoinRejected> read_join_rejected(engine::ByteSpan bytes) {
    auto r = decode_join_rejected(bytes);
    if (!r) return std::nullopt;
    return std::move(*r);
}

enum class Side { Send, Receive };

void open_join_channel(engine::World& world, engine::Entity client, Side side) {
    if (!world.has<engine::net::NetClient>(client) || !world.has<engine::net::TransportChannels>(client))
        return;
    const auto channel = world.resource<engine::net::NetProtocol>()->channel<JoinChannel>();
    if (!channel) return;
    auto channels = world.get_mut<engine::net::TransportChannels>(client);
    (side == Side::Send ? channels->send : channels->receive).push_back(*channel);
}

}  // namespace

const std::array<ReplicatedComponent, 36> replicated_components = {{
    {"zandrel_world_data::identity::ActorId", once, false},
    {"zandrel_world_data::identity::PlayerOwner", once, false},
    {"zandrel_world_data::identity::SelectedCharacter", once, false},
    {"zandrel_world_data::identity::TeamId", once, false},
    {"zandrel_world_data::mass::CharacterMass", once, true},
    {"zandrel_world_data::subworld::Ankh", once, false},
    {"zandrel_world_data::subworld::ArenaInstance", once, false},
    {"zandrel_world_data::subworld::SubworldId", on_change, true},
    {"zandrel_world_data::subworld::GridMover", on_change, true},
    {"zandrel_world_data::movement::MovementDirection", on_change, true},
    {"zandrel_world_data::movement::MovementVelocity", on_change, true},
    {"zandrel_world_data::movement::StaminaState", on_change, true},
    {"zandrel_world_data::movement::RunState", on_change, true},
    {"zandrel_world_data::movement::DashState", on_change, true},
    {"zandrel_world_data::jump::JumpState", on_change, true},
    {"zandrel_world_data::jump::CanJump", on_change, true},
    {"zandrel_world_data::jump::CanFly", on_change, true},
    {"zandrel_world_data::jump::CanBlink", on_change, true},
    {"zandrel_world_data::jump::CanTeleport", on_change, true},
    {"zandrel_world_data::portal::PortalState", on_change, true},
    {"zandrel_world_data::portal::CanPortal", on_change, true},
    {"zandrel_world_data::portal::Portal", on_change, false},
    {"zandrel_world_data::jump::CameraRadius", on_change, true},
    {"zandrel_world_data::jump::CameraFollow", on_change, true},
    {"zandrel_world_data::status::StatusEffectState", on_change, true},
    {"zandrel_world_data::movement::BodyFacing", on_change, true},
    {"zandrel_world_data::combat::GazeDirection", on_change, true},
    {"zandrel_world_data::combat::WeaponAimState", on_change, true},
    {"zandrel_world_data::combat::HammerAttackState", on_change, true},
    {"zandrel_world_data::combat::MageAttackState", on_change, true},
    {"zandrel_world_data::combat::CharacterHealth", on_change, true},
    {"zandrel_world_data::life::CharacterLifeState", on_change, true},
    {"zandrel_world_data::life::DeathConfirmationState", on_change, true},
    {"zandrel_world_data::life::RevivalState", on_change, true},
    {"zandrel_world_data::life::RespawnState", on_change, true},
    {"zandrel_world_data::movement::WorldPosition", on_change, true},
}};

wd::movement::WorldPosition interpolate_position(const wd::movement::WorldPosition& start,
                                                 const wd::movement::WorldPosition& end, float t) {
    return {start.x + (end.x - start.x) * t, start.y + t * (end.y - start.y)};
}

void register_game_protocol(engine::App& app) {
    engine::World& world = app.world();
    engine::net::add_message<JoinRequest>(world, std::string(join_request_name), &encode_join_request,
                                          &read_join_request);
    // send_join_when_connected always finds a sender on a client entity.
    app.register_required_components<engine::net::NetClient, engine::net::MessageSender<JoinRequest>>();
    engine::net::add_message<JoinRejected>(world, std::string(join_rejected_name), &encode_join_rejected,
                                           &read_join_rejected);
    engine::net::add_channel<JoinChannel>(world, std::string(join_channel_name), join_channel_settings());
    // The channel is opened anew on every transport, so a reconnected client has it both ways again.
    app.add_observer([](engine::Trigger<engine::net::TransportObtained> t, engine::World& w) {
        open_join_channel(w, t.target(), Side::Send);
    });
    app.add_observer([](engine::Trigger<engine::net::TransportObtained> t, engine::World& w) {
        open_join_channel(w, t.target(), Side::Receive);
    });
    register_all(world, ReplicatedTypes{});
}

engine::net::ProtocolRegistry game_protocol_registry() {
    engine::App app;
    engine::net::init_net_protocol(app.world());
    app.add_plugins(engine::net::InputPlugin{std::string(player_input_name), {}});
    register_game_protocol(app);
    return app.world().resource<engine::net::NetProtocol>()->registry;
}

}  // namespace zandrel_network
