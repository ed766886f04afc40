// Leaving the game screen with Ankhs the server replicated: the clean-up despawns them with their visuals,
// and the server's later word about them (a change, a despawn) neither brings them back nor logs an error.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/replication.hpp"
#include "subzandrel_support.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"
#include "zandrel_world_data/wire.hpp"

namespace {

using namespace subzandrel_test;
using engine::net::Bytes;
using zandrel_client::session::ClientScreen;
using zandrel_client::subzandrel::RenderedAnkh;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::subworld::Ankh;
using zandrel_world_data::subworld::SubworldId;

// The replication function index of a component: its place in the game's list, after the role.
std::uint16_t function_of(std::string_view type_name) {
    // The result is the list position plus one, so the first listed component gets 1 and no listed
    // name can get 0.
    for (std::size_t i = 0; i < zandrel_network::replicated_components.size(); ++i)
        if (zandrel_network::replicated_components[i].type_name == type_name)
            return static_cast<std::uint16_t>(i + 1);
    // An unknown name marks the test failed but lets it run on, with the 0 that belongs to no
    // entry of the list.
    ADD_FAILURE() << type_name;
    return 0;
}

// Adds one encoded component behind those already in the block, so a block for several components
// takes one call for each.
template <class T>
void append(Bytes& block, std::string_view type_name, const T& value) {
    engine::net::append_component(block, function_of(type_name), zandrel_world_data::encode_to_bytes(value));
}

TEST(SubzandrelReplicatedAnkhs, LeavingTheGameDespawnsThemAndLaterServerWordIsIgnored) {
    engine::App app;
    engine::net::init_net_protocol(app.world());
    app.add_plugins(engine::net::InputPlugin{std::string(zandrel_network::player_input_name), {}});
    zandrel_network::register_game_protocol(app);
    app.insert_state(ClientScreen::InGame);
    app.init_resource<engine::AssetStore<engine::Mesh>>();
    app.init_resource<engine::AssetStore<engine::ColourMaterial>>();
    app.init_resource<zandrel_client::subzandrel::ActiveView>();
    app.init_resource<zandrel_client::subzandrel::RoomVisuals>();
    zandrel_client::tessary::CharacterAssetLibrary library;
    library.content.prop_manifests.emplace(
        "ankh", tessary_fixtures::manifest("ankh", {tessary_fixtures::component("body", 0)}));
    app.insert_resource(std::move(library));
    // Drawing is tied to the game screen while replication is applied by hand in any state, so an
    // entity that turns up after leaving would come from the receiver.
    app.add_systems(engine::Update, engine::system<zandrel_client::subzandrel::render_new_ankhs>().run_if(
                                        engine::in_state(ClientScreen::InGame)));
    app.add_systems(engine::OnExit(ClientScreen::InGame),
                    engine::system<zandrel_client::subzandrel::cleanup_grid_visuals>());
    auto& world = app.world();
    engine::net::ReplicationReceiver receiver;
    const auto apply = [&] {
        engine::net::apply_replication(world, receiver,
                                       world.resource<engine::net::NetProtocol>()->replication);
    };
    // Ids on the server's side; the receiver maps them to local entities, which is why the checks
    // go through its entity map.
    const engine::Entity server_ankh{40, 0}, server_other{41, 0};
    Bytes ankh_block, other_block;
    append(ankh_block, "zandrel_world_data::subworld::Ankh", Ankh{9});
    append(ankh_block, "zandrel_world_data::subworld::SubworldId", SubworldId{1});
    append(ankh_block, "zandrel_world_data::movement::WorldPosition", WorldPosition{3.0f, 4.0f});
    other_block = ankh_block;
    // One update introduces both Ankhs, each with three components at the same position.
    engine::net::buffer_update(
        receiver, engine::net::encode_update(
                      {10, {}, {}, {}, {}, {{server_ankh, ankh_block}, {server_other, other_block}}}));
    apply();
    app.update_by(kFrame);
    const engine::Entity ankh = receiver.entities.find(server_ankh);
    // Must hold before going on: without a visual here, the checks on its removal would prove
    // nothing.
    ASSERT_TRUE(world.has<RenderedAnkh>(ankh));
    // Counted with the visuals in place, so each Ankh stands for two entities and losing both
    // lowers the count by 2 * 2 = 4.
    const std::size_t before_leaving = world.entity_count();

    std::vector<engine::log::Record> logged;
    // The sink refers to a local vector, so the previous one has to be put back before the test
    // returns. Up to that point there are just EXPECT checks, since a failed ASSERT would return
    // early.
    const auto previous = engine::log::set_sink([&](const engine::log::Record& r) {
        if (r.level >= engine::log::Level::Warn) logged.push_back(r);
    });
    // This merely requests the change; the next frame carries it out and runs the clean-up.
    world.resource<engine::NextState<ClientScreen>>()->set(ClientScreen::CharacterSelection);
    app.update_by(kFrame);
    EXPECT_FALSE(world.alive(ankh));
    EXPECT_EQ(world.entity_count(), before_leaving - 4) << "both Ankhs and their icons";

    Bytes moved;
    append(moved, "zandrel_world_data::movement::WorldPosition", WorldPosition{5.0f, 6.0f});
    // Update 12 despawns the second Ankh and moves the first, both of which are already dead on
    // this side.
    engine::net::buffer_update(
        receiver, engine::net::encode_update({12, {}, {}, {server_other}, {}, {{server_ankh, moved}}}));
    // The same move arrives once more as a mutation, so both message kinds meet the dead entity.
    engine::net::buffer_mutate(receiver,
                               engine::net::encode_mutate({1, 12, 13, {}, {}, {{server_ankh, moved}}}));
    apply();
    app.update_by(kFrame);
    engine::log::set_sink(previous);
    // Looked up afresh because an Ankh created again would be a new entity under the same server
    // id.
    EXPECT_FALSE(world.alive(receiver.entities.find(server_ankh)));
    EXPECT_EQ(world.entity_count(), before_leaving - 4);
    // The message is evaluated on failure alone, so front() is not reached with an empty vector.
    EXPECT_TRUE(logged.empty()) << logged.front().message;
}

}  // namespace
