// The active view: which room wins when several states name one, the reach from the camera radius,
// writes only on a change, and the jump-phase records.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "subzandrel_support.hpp"
#include "zandrel_client/subzandrel/view.hpp"

namespace {

using namespace subzandrel_test;
using zandrel_client::subzandrel::ActiveView;
using zandrel_client::subzandrel::RoomCoord;
using zandrel_world_data::jump::AbilityClass;
using zandrel_world_data::jump::CameraRadius;
using zandrel_world_data::jump::JumpKind;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::GridMover;
using zandrel_world_data::subworld::SubworldId;
using zandrel_world_data::subworld::TileCoord;

// GoogleTest builds a new fixture for each test, so records and change counts start afresh. Within
// one test they keep adding up over the frames.
struct SubzandrelActiveView : ::testing::Test {
    engine::App app;
    void SetUp() override {
        app.init_resource<ActiveView>();
        collect_records(app);
        count_changes<ActiveView>(app);
        // The chain fixes the order, so the view is settled before the jump phase is reported in
        // the same frame.
        app.add_systems(engine::Update,
                        engine::chain(engine::system<zandrel_client::subzandrel::track_active_view>(),
                                      engine::system<zandrel_client::subzandrel::report_jump_phase>()));
    }
    engine::World& world() { return app.world(); }
    void frame() { app.update_by(kFrame); }
    const ActiveView& view() { return *world().resource<ActiveView>(); }
    int changes() { return world().resource<ChangeCount<ActiveView>>()->value; }
    // Returns the phases of all records so far, oldest first, not only those of the last frame.
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        for (const auto& v : world().resource<Records>()->of("jump_phase")) out.push_back(v.at("phase"));
        return out;
    }
};

// A flight decides the room before a portal does, and a portal before the mover. Without a mover,
// or in an arena, there is no room, but the subworld is still taken over.
TEST_F(SubzandrelActiveView, RoomFollowsFlightThenPortalThenStep) {
    struct Case {
        const char* name;
        std::uint8_t subworld;
        std::optional<GridMover> mover;
        std::optional<JumpPhase> jump;
        std::optional<PortalPhase> portal;
        std::optional<RoomCoord> room;
    };
    // Rooms are 23 by 13 tiles, so this is tile (95, 93) in room (4, 7). Division has to round
    // down for tiles below zero as well: (-1, -14) lies in room (-1, -2), where cutting off the
    // fraction would give (0, -1).
    const GridMover standing{TileCoord{4 * 23 + 3, 7 * 13 + 2}, std::nullopt, 0, 0};
    // The portal's coordinates are already rooms, (4, 7) and the (30, 31) expected in the ghost
    // case. A flight holds tiles instead, so its target (207, 26) must first be divided to give
    // (9, 2).
    const PortalPhase ghost = PortalPhase::Ghost{TileCoord{4, 7}, TileCoord{30, 31}, 0};
    const Case cases[] = {
        {"standing", 1, standing, JumpPhase::Idle{}, std::nullopt, RoomCoord{4, 7}},
        {"flying beats ghost", 1, standing,
         JumpPhase::Flying{TileCoord{95, 93}, TileCoord{23 * 9, 13 * 2}, 5, 9}, ghost, RoomCoord{9, 2}},
        {"ghost", 1, standing, JumpPhase::Idle{}, ghost, RoomCoord{30, 31}},
        {"placing the exit", 1, standing, JumpPhase::Idle{},
         PortalPhase::ExitPlacing{TileCoord{4, 7}, TileCoord{5, 6}, TileCoord{118, 80}, 0}, RoomCoord{5, 6}},
        {"stepping into the next room", 1, GridMover{TileCoord{22, 0}, TileCoord{23, 0}, 3, 0}, std::nullopt,
         std::nullopt, RoomCoord{1, 0}},
        {"west of the world", 1, GridMover{TileCoord{-1, -14}, std::nullopt, 0, 0}, std::nullopt,
         std::nullopt, RoomCoord{-1, -2}},
        {"no mover", 1, std::nullopt, JumpPhase::Idle{}, std::nullopt, std::nullopt},
        {"in an arena", 4, standing, JumpPhase::Flying{}, ghost, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets its own character, so a jump or portal state from the row before cannot
        // linger.
        const engine::Entity e = spawn_local_character(world());
        world().insert(e, SubworldId{c.subworld});
        if (c.mover) world().insert(e, *c.mover);
        if (c.jump) world().insert(e, JumpState{*c.jump});
        if (c.portal) world().insert(e, PortalState{*c.portal});
        frame();
        EXPECT_EQ(view().room, c.room) << c.name;
        EXPECT_EQ(view().subworld, SubworldId{c.subworld}) << c.name;
        // Removed before the next row, so that there is never more than one local character to
        // choose from.
        world().despawn(e);
    }
}

TEST_F(SubzandrelActiveView, ASubworldThisClientDoesNotKnowKeepsTheLastView) {
    const engine::Entity e = spawn_local_character(world());
    world().insert(e, SubworldId{1});
    world().insert(e, GridMover{TileCoord{4 * 23 + 3, 7 * 13 + 2}, std::nullopt, 0, 0});
    frame();
    // This must be a copy: view() returns a reference to the live resource, and comparing that
    // with itself would always succeed.
    const ActiveView before = view();
    const int changes_before = changes();
    for (const std::uint8_t unknown : {std::uint8_t{255}, std::uint8_t{0}, std::uint8_t{2}}) {
        world().insert(e, SubworldId{unknown});
        frame();
        EXPECT_EQ(view(), before) << int(unknown);
        // An equal view is not enough; it must not have been written again either, since a write
        // counts as a change even with the same content.
        EXPECT_EQ(changes(), changes_before) << int(unknown);
    }
}

// The expected values fit the radius plus half a room, divided by the room size and rounded up:
// (41 + 11) / 23 gives 3 and (22 + 6) / 13 gives 3. A radius of 11 by 6 would give one room and is
// raised to two, as is a missing radius. With 65535 the sum no longer fits in 16 bits, so a
// wrapped addition would show up as a tiny reach.
TEST_F(SubzandrelActiveView, ReachFromCameraRadiusAtLeastTwoRooms) {
    struct Case {
        std::optional<CameraRadius> radius;
        RoomCoord reach;
    };
    const Case cases[] = {
        {std::nullopt, {2, 2}},
        {CameraRadius{11, 6}, {2, 2}},
        {CameraRadius{41, 22}, {3, 3}},
        {CameraRadius{65535, 65535}, {2850, 5042}},
    };
    for (const Case& c : cases) {
        const engine::Entity e = spawn_local_character(world());
        world().insert(e, SubworldId{1});
        world().insert(e, GridMover{TileCoord{50 * 23, 50 * 13}, std::nullopt, 0, 0});
        if (c.radius) world().insert(e, *c.radius);
        frame();
        EXPECT_EQ(view().reach, c.reach) << (c.radius ? c.radius->x : -1);
        world().despawn(e);
    }
}

TEST_F(SubzandrelActiveView, WrittenOnlyOnChangeAndKeptWithoutLocalCharacter) {
    // A character without intents is someone else's and does not count.
    const engine::Entity other = world().spawn_with(zandrel_client::presentation::RenderedCharacter{},
                                                    SubworldId{1}, GridMover{TileCoord{0, 0}, {}, 0, 0});
    frame();
    EXPECT_EQ(view(), ActiveView{});
    EXPECT_EQ(changes(), 1) << "only the insertion";

    // Until its subworld has arrived the local character is passed over: the view stays as it was.
    const engine::Entity me = spawn_local_character(world());
    // The mover alone would already give a room, so an unchanged view shows that the subworld is
    // required first.
    world().insert(me, GridMover{TileCoord{100, 100}, std::nullopt, 0, 0});
    frame();
    EXPECT_EQ(view(), ActiveView{});
    EXPECT_EQ(changes(), 1);

    // Tile (100, 100) lies in room (4, 7). The first of the three frames writes the view and the
    // other two find nothing new, so the count goes from 1 to 2 and stays there.
    world().insert(me, SubworldId{1});
    frame();
    frame();
    frame();
    EXPECT_EQ(view().room, (RoomCoord{4, 7}));
    EXPECT_EQ(changes(), 2);

    // The step's target decides the room, and 101 / 23 is still 4. The mover has changed but the
    // result has not, so nothing is written.
    world().get_mut<GridMover>(me)->target = TileCoord{101, 100};  // same room
    frame();
    EXPECT_EQ(changes(), 2);

    // With the local character gone the last room stays, even though the other character is still
    // in the world.
    world().despawn(me);
    frame();
    EXPECT_EQ(view().room, (RoomCoord{4, 7}));
    EXPECT_EQ(changes(), 2);
    world().despawn(other);
}

TEST_F(SubzandrelActiveView, JumpPhaseReportedOncePerChangeAndForgottenWithoutJumpState) {
    const engine::Entity me = spawn_local_character(world());
    // Inserting replaces the JumpState already there, so the character has a single phase at a
    // time.
    auto set = [&](JumpPhase phase, AbilityClass cls) { world().insert(me, JumpState{phase, cls}); };
    // The reported name depends on kind and class together: tiles are a jump for Phy and a blink
    // for Magic, rooms are a fly for Phy and a teleport for Magic.
    const JumpPhase::Charging rooms{3, TileCoord{1, 1}, 0, JumpKind::Rooms};
    const JumpPhase::Charging tiles{3, TileCoord{1, 1}, 0, JumpKind::Tiles};

    set(JumpPhase::Idle{}, AbilityClass::Phy);
    frame();
    frame();
    set(tiles, AbilityClass::Phy);
    frame();
    set(rooms, AbilityClass::Phy);
    frame();
    set(JumpPhase::Flying{}, AbilityClass::Phy);
    frame();
    set(tiles, AbilityClass::Magic);
    frame();
    set(rooms, AbilityClass::Magic);
    frame();
    set(JumpPhase::Charging{9, TileCoord{2, 2}, 1, JumpKind::Rooms}, AbilityClass::Magic);
    frame();
    // Eight frames give six records: the second idle frame adds none, and neither does the last
    // charge, whose numbers differ but whose name is the same.
    EXPECT_EQ(phases(), (std::vector<std::string>{"idle", "charging_jump", "charging_fly", "flying",
                                                  "charging_blink", "charging_teleport"}));

    world().remove<JumpState>(me);
    // This frame has to run without the component, so that the reported phase is forgotten and the
    // same teleport charge counts as new.
    frame();
    set(rooms, AbilityClass::Magic);
    frame();
    world().despawn(me);
    frame();
    // A new character in the phase last reported is recorded again, because nothing is carried
    // over from the one that was removed.
    const engine::Entity next = spawn_local_character(world());
    world().insert(next, JumpState{rooms, AbilityClass::Magic});
    frame();
    const auto all = phases();
    // The first six records were compared above; one more is due after the component was removed
    // and one for the new character.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 6, all.end()),
              (std::vector<std::string>{"charging_teleport", "charging_teleport"}));
}

}  // namespace
