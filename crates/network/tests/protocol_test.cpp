// What client and server must register alike: channel and message numbers in registration order, the
// registry digests, the JoinRequest as one framed message, and the input message's bytes.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/transport.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"

using namespace zandrel_network;
using engine::net::Bytes;

TEST(GameProtocol, RegistrationOrderFixesChannelAndMessageNumbers) {
    const engine::net::ProtocolRegistry r = game_protocol_registry();
    namespace names = engine::net::names;
    const std::vector<std::pair<std::string_view, std::uint16_t>> channels = {
        {names::time_sync_channel, 0}, {names::update_channel, 1},         {names::mutate_channel, 2},
        {names::ack_channel, 3},       {names::protocol_check_channel, 4}, {names::input_channel, 5},
        {join_channel_name, 6}};
    for (const auto& [name, number] : channels) EXPECT_EQ(r.channel(name), number) << name;
    const std::vector<std::pair<std::string_view, std::uint16_t>> messages = {
        {names::ping, 0},
        {names::pong, 1},
        {names::protocol_check, 2},
        {names::replication_check, 3},
        {"quillmere::net::InputMessage<zandrel_world_data::input::PlayerInput>", 4},
        {join_request_name, 5},
        {join_rejected_name, 6}};
    for (const auto& [name, number] : messages) EXPECT_EQ(r.message(name), number) << name;
    EXPECT_EQ(r.channel_settings()[6], join_channel_settings());
    EXPECT_TRUE(join_channel_settings().reliable());

    // The digests both ends compare; any change of a name or the order changes them. The component
    // registry holds the role component and the 36 replicated components.
    const engine::net::ProtocolCheck check = r.check();
    EXPECT_EQ(check.debug(),
              "ProtocolCheck { messages: Some(0x093d15e635c66ae1), components: Some(0x346fca47dc0d8a4d), "
              "channels: Some(0x80c75dc35e6caf04) }");
}

TEST(GameProtocol, AJoinRequestTravelsAsOneFramedMessage) {
    const engine::net::ProtocolRegistry r = game_protocol_registry();
    engine::net::Transport t(r.channel_settings());
    const std::uint16_t join = r.channel(join_channel_name).value();
    const std::uint16_t kind = r.message(join_request_name).value();
    const Bytes record = encode_join_request(
        {5, 258, "dev", zandrel_world_data::identity::CharacterId::from_text("mage").value()});
    ASSERT_TRUE(t.send(join, engine::net::encode_message(kind, record)));
    const auto packets = t.build_packets(engine::net::Instant(0), 3);
    ASSERT_EQ(packets.size(), 1u);
    Bytes expected{0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,  // header
                   0x06, 0x01,        // channel, count
                   0x01, 0x00, 0x00,  // message id 0
                   0x0D, 0x05};       // length, kind
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(packets[0], expected);
}

TEST(InputMessage, PressedThenThreeUnchangedTicksAndItsDecoderBounds) {
    PlayerInput pressed;
    pressed.movement = {1.0f, -0.5f};
    pressed.attack.pressed = true;
    engine::net::InputMessage m;
    m.end_tick = 300;
    m.inputs.push_back({{engine::net::InputTarget::Kind::Entity, (std::uint64_t{1} << 32) | 5},
                        input_states({std::nullopt, pressed, pressed, pressed, pressed})});
    const Bytes bytes = engine::net::encode_input_message(m);
    const Bytes record = zandrel_world_data::encode_to_bytes(pressed);
    ASSERT_EQ(record.size(), player_input_bytes);
    Bytes expected{0x00,                                // no interpolation delay
                   0xAC, 0x02,                          // end tick 300
                   0x01,                                // one target
                   0x00, 0x85, 0x80, 0x80, 0x80, 0x10,  // entity: generation 1, index 5
                   0x05,                                // five ticks
                   0x00, 0x02};                         // absent, then the full record
    expected.insert(expected.end(), record.begin(), record.end());
    expected.insert(expected.end(), {0x01, 0x01, 0x01, 0x00});  // same, same, same; no rebroadcast
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decode_player_input_message(bytes).value(), m);
    EXPECT_EQ(from_wire(m.inputs[0].states[1]).value().input, pressed);

    m.interpolation_delay = std::uint64_t{3} << 31;  // 1.5 in 32.32 fixed point
    EXPECT_EQ(decode_player_input_message(engine::net::encode_input_message(m)).value(), m);

    using engine::net::MessageError;
    Bytes bad_button = bytes;
    bad_button[13 + 16] = 2;  // first button byte of the record
    EXPECT_EQ(decode_player_input_message(bad_button).error(), MessageError::InvalidInputRecord);
    const Bytes truncated(bytes.begin(), bytes.end() - 1);
    for (const Bytes& malformed : {truncated, Bytes{0x00, 0x01, 0xFF, 0xFF, 0x03},    // huge target count
                                   Bytes{0x00, 0x01, 0x01, 0x00, 0x01, 0x7F, 0x00}})  // states past end
        EXPECT_EQ(decode_player_input_message(malformed).error(), MessageError::MalformedInputMessage)
            << testing::PrintToString(malformed);
}
