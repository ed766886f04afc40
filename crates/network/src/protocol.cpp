// The game's protocol registration, in the order both ends must share.
#include "zandrel_network/protocol.hpp"

#include "engine/ecs/ecs.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_world_data/wire.hpp"

namespace zandrel_network {

namespace wd = zandrel_world_data;

namespace {

template <class T>
void wire_encode(const T& value, engine::Bytes& out) {
    wd::WireWriter w(out);
    wd::encode(w, value);
}

// Decodes one T starting at offset and moves offset past it. On failure the error becomes text and
// offset keeps its old value.
template <class T>
engine::Result<T, std::string> wire_decode(engine::ByteSpan bytes, std::size_t& offset) {
    wd::WireReader r(bytes.subspan(offset));
    auto value = wd::decode<T>(r);
    if (!value) return engine::Err(wd::to_string(value.error()));
    // The reader sees only the bytes from offset on, so its position is relative and has to be
    // added: offset 10 with 4 bytes read becomes 14.
    offset += r.position();
    return std::move(*value);
}

// Registers one table row. add_replicated has to come first because it returns the index by which
// the three optional settings find the component.
template <class T>
void register_replicated(engine::World& world, const Replicated<T>& row) {
    const std::uint16_t index = engine::net::add_replicated<T>(world, std::string(replicated_name<T>()),
                                                               row.mode, &wire_encode<T>, &wire_decode<T>);
    if (row.predicted) engine::net::set_predicted(world, index);
    if (row.visually_corrected) engine::net::enable_visual_correction(world, index);
    // A row without an interpolation function leaves this setting untouched.
    if (row.interpolate) engine::net::set_interpolation<T>(world, index, row.interpolate);
}

enum class Side { Send, Receive };

// Adds the join channel to one direction of the client's transport. It does nothing if the entity
// lacks NetClient or TransportChannels, or if JoinChannel is not registered. The NetProtocol
// resource itself must exist, as it is dereferenced unchecked.
void open_join_channel(engine::World& world, engine::Entity client, Side side) {
    if (!world.has<engine::net::NetClient>(client) || !world.has<engine::net::TransportChannels>(client))
        return;
    const auto channel = world.resource<engine::net::NetProtocol>()->channel<JoinChannel>();
    if (!channel) return;
    auto channels = world.get_mut<engine::net::TransportChannels>(client);
    (side == Side::Send ? channels->send : channels->receive).push_back(*channel);
}

}  // namespace

void register_game_protocol(engine::App& app) {
    engine::World& world = app.world();
    engine::net::add_message<JoinRequest>(world, std::string(join_request_name), &encode_join_request,
                                          &decode_join_request);
    // send_join_when_connected always finds a sender on a client entity.
    app.require_components<engine::net::NetClient, engine::net::MessageSender<JoinRequest>>();
    engine::net::add_message<JoinRejected>(world, std::string(join_rejected_name), &encode_join_rejected,
                                           &decode_join_rejected);
    // Without this registration open_join_channel would find no channel and return without opening
    // anything.
    engine::net::add_channel<JoinChannel>(world, std::string(join_channel_name), join_channel_settings());
    // The channel is opened anew on every transport, so a reconnected client has it both ways again.
    app.add_observer([](engine::Observed<engine::net::TransportObtained> t, engine::World& w) {
        open_join_channel(w, t.target(), Side::Send);
    });
    app.add_observer([](engine::Observed<engine::net::TransportObtained> t, engine::World& w) {
        open_join_channel(w, t.target(), Side::Receive);
    });
    // The lambda is generic because each row carries its own component type.
    for_each_replicated([&world](const auto& row) { register_replicated(world, row); });
}

// Runs the registration in a throwaway app and returns a copy of the registry, which outlives that
// app. The protocol resource is set up before anything registers into it, and the input plugin is
// added ahead of the game's own messages.
engine::net::ProtocolRegistry game_protocol_registry() {
    engine::App app;
    engine::net::init_net_protocol(app.world());
    app.add_plugins(engine::net::InputPlugin{std::string(player_input_name), {}});
    register_game_protocol(app);
    return app.world().resource<engine::net::NetProtocol>()->registry;
}

}  // namespace zandrel_network
