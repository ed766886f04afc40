// The replication side of the game protocol: the 37 replication functions in their order with their C++
// types, modes and prediction, the same table in docs/protocol.md, the replication digest and what changes
// it, interpolate_position and configure_client.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "engine/ecs/ecs.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"

using namespace zandrel_network;
using engine::net::NetProtocol;
using engine::net::ReplicationMode;

namespace {

// The app both ends assemble, reduced to its registrations.
struct Registered {
    // The order of these three calls shows up in the numbers the protocol hands out: messages 0 to
    // 3 belong to the network layer, 4 is the input message and 5 and 6 are the join messages.
    // Moving the plugin below the game's registration would shift them and change the digests that
    // client and server compare.
    Registered() {
        engine::net::init_net_protocol(app.world());
        app.add_plugins(engine::net::InputPlugin{std::string(player_input_name), {}});
        register_game_protocol(app);
    }
    // Relies on the constructor having put the resource into the world, as it is dereferenced
    // unchecked. The reference points into the app, so it must not outlive this object.
    const NetProtocol& protocol() { return *app.world().resource<NetProtocol>(); }
    engine::App app;
};

// One line per function index: the C++ type registered there (and its wire name where that differs), mode
// and smoothing.
std::string listing(const NetProtocol& p) {
    std::string out;
    for (std::size_t i = 0; i < p.replication.size(); ++i) {
        const auto& f = p.replication[i];
        // An entry without function table still gets its line, marked "?", so the comparison fails
        // with a readable difference instead of a crash on a null pointer.
        const std::string_view cxx_type = f.fns ? f.fns->name : "?";
        // Optional parts bring their own leading space and are empty otherwise. Index 36 has all
        // three flags and ends in "on change predicted corrected interpolated"; index 0 is the one
        // whose wire name differs, which adds the " as ..." part.
        out += fmt::format("{} {}{} {}{}{}{}\n", i, cxx_type,
                           cxx_type == f.type_name ? "" : fmt::format(" as {}", f.type_name),
                           f.mode == ReplicationMode::Once ? "once" : "on change",
                           f.predicted ? " predicted" : "", f.visual_correction ? " corrected" : "",
                           f.interpolate ? " interpolated" : "");
    }
    return out;
}

// The rows of the table under "### Replication functions" in docs/protocol.md, as written.
std::vector<std::string> documented_rows() {
    // The path is relative to the working directory, so the test has to run two levels below the
    // directory that holds docs. If the file can't be opened, the loop ends at once and the empty
    // result fails the comparison with the 37 registered rows.
    std::ifstream file("../../docs/protocol.md");
    std::vector<std::string> rows;
    std::string line;
    bool in_section = false;
    while (std::getline(file, line)) {
        // A heading of whatever level ends the section unless it is exactly this text, so a table
        // further down in the document is not picked up. Even a trailing space in the heading
        // would keep the section closed.
        if (line.starts_with("#")) in_section = line == "### Replication functions";
        // Rows are kept as raw text and later compared character by character, so column padding
        // or other spacing in the document counts as a difference.
        if (in_section && line.starts_with("| ") && !line.starts_with("| index") && !line.starts_with("|---"))
            rows.push_back(line);
    }
    return rows;
}

// The same rows as the registration makes them.
std::vector<std::string> registered_rows(const NetProtocol& p) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < p.replication.size(); ++i) {
        const auto& f = p.replication[i];
        // The third property column is built up in pieces. For WorldPosition it grows to "yes,
        // visually corrected; interpolated with `interpolate_position`"; for TeamId it stays "no".
        std::string predicted = f.predicted ? "yes" : "no";
        if (f.visual_correction) predicted += ", visually corrected";
        if (f.interpolate) predicted += "; interpolated with `interpolate_position`";
        // This uses the wire name, not the C++ name that listing() puts first, so row 0 of the
        // document has to show quillmere::net::ReplicationRole.
        rows.push_back(fmt::format("| {} | `{}` | {} | {} |", i, f.type_name,
                                   f.mode == ReplicationMode::Once ? "once" : "on change", predicted));
    }
    return rows;
}

}  // namespace

TEST(ReplicationRegistry, ListsTheRoleThenTheThirtySixComponentsInOrder) {
    Registered r;
    EXPECT_EQ(listing(r.protocol()),
              "0 engine::net::ReplicationRole as quillmere::net::ReplicationRole once\n"
              "1 zandrel_world_data::identity::ActorId once\n"
              "2 zandrel_world_data::identity::PlayerOwner once\n"
              "3 zandrel_world_data::identity::SelectedCharacter once\n"
              "4 zandrel_world_data::identity::TeamId once\n"
              "5 zandrel_world_data::mass::CharacterMass once predicted\n"
              "6 zandrel_world_data::subworld::Ankh once\n"
              "7 zandrel_world_data::subworld::ArenaInstance once\n"
              "8 zandrel_world_data::subworld::SubworldId on change predicted\n"
              "9 zandrel_world_data::subworld::GridMover on change predicted\n"
              "10 zandrel_world_data::movement::MovementDirection on change predicted\n"
              "11 zandrel_world_data::movement::MovementVelocity on change predicted\n"
              "12 zandrel_world_data::movement::StaminaState on change predicted\n"
              "13 zandrel_world_data::movement::RunState on change predicted\n"
              "14 zandrel_world_data::movement::DashState on change predicted\n"
              "15 zandrel_world_data::jump::JumpState on change predicted\n"
              "16 zandrel_world_data::jump::CanJump on change predicted\n"
              "17 zandrel_world_data::jump::CanFly on change predicted\n"
              "18 zandrel_world_data::jump::CanBlink on change predicted\n"
              "19 zandrel_world_data::jump::CanTeleport on change predicted\n"
              "20 zandrel_world_data::portal::PortalState on change predicted\n"
              "21 zandrel_world_data::portal::CanPortal on change predicted\n"
              "22 zandrel_world_data::portal::Portal on change\n"
              "23 zandrel_world_data::jump::CameraRadius on change predicted\n"
              "24 zandrel_world_data::jump::CameraFollow on change predicted\n"
              "25 zandrel_world_data::status::StatusEffectState on change predicted\n"
              "26 zandrel_world_data::movement::BodyFacing on change predicted\n"
              "27 zandrel_world_data::combat::GazeDirection on change predicted\n"
              "28 zandrel_world_data::combat::WeaponAimState on change predicted\n"
              "29 zandrel_world_data::combat::HammerAttackState on change predicted\n"
              "30 zandrel_world_data::combat::MageAttackState on change predicted\n"
              "31 zandrel_world_data::combat::CharacterHealth on change predicted\n"
              "32 zandrel_world_data::life::CharacterLifeState on change predicted\n"
              "33 zandrel_world_data::life::DeathConfirmationState on change predicted\n"
              "34 zandrel_world_data::life::RevivalState on change predicted\n"
              "35 zandrel_world_data::life::RespawnState on change predicted\n"
              "36 zandrel_world_data::movement::WorldPosition on change predicted corrected interpolated\n");
    // docs/protocol.md shows the same table, row for row.
    EXPECT_EQ(documented_rows(), registered_rows(r.protocol()));
    // The rules carry their mode in their names; the component registry holds the plain names.
    const auto& rules = r.protocol().registry.replication_rules();
    // Stops the test here on a wrong count, because the lines below index up to 36.
    ASSERT_EQ(rules.size(), 37u);
    EXPECT_EQ(rules[4].type_name, "zandrel_world_data::identity::TeamId (once)");
    EXPECT_EQ(rules[36].type_name, "zandrel_world_data::movement::WorldPosition (on change)");
    EXPECT_EQ(rules[36].priority, 1u);
    // Component 4 and rule 4 are the same type, so both lists start with the role at index 0 and
    // run in step at this point.
    EXPECT_EQ(r.protocol().registry.components()[4], "zandrel_world_data::identity::TeamId");
    // The width of 18 covers "0x" and 16 digits, so leading zeros are kept. The value is pinned:
    // an intended change to a rule's name, mode or position needs a new literal here, and ends
    // built before and after it will no longer agree.
    EXPECT_EQ(fmt::format("{:#018x}", r.protocol().registry.replication_digest()), "0xd2a1d67603c5c530");
}

TEST(ReplicationRegistry, AnyChangeOfOrderOrModeChangesTheDigest) {
    const std::uint64_t own = game_protocol_registry().replication_digest();
    // Builds a registry that holds nothing but the given rules, in the given order, so two digests
    // can differ only through the rules themselves.
    auto digest_of = [](const std::vector<engine::net::ReplicationRule>& rules) {
        engine::net::ProtocolRegistry r;
        for (auto& rule : rules) r.add_replication_rule(rule);
        return r.replication_digest();
    };
    // Taken as a copy, because the registry is a temporary that is gone after this statement.
    const auto rules = game_protocol_registry().replication_rules();
    // The control for the two checks below: rebuilding the unchanged rules gives the same digest,
    // so a later difference comes from the edit and not from the rebuilding.
    EXPECT_EQ(digest_of(rules), own);
    auto swapped = rules;
    // MovementDirection and MovementVelocity are both "on change", so only their order differs.
    std::swap(swapped[10], swapped[11]);
    EXPECT_NE(digest_of(swapped), own);
    auto team_on_change = rules;
    // The mode enters the rule through its name: rule_name turns the "(once)" behind TeamId into
    // "(on change)", and nothing else in the rule is touched.
    team_on_change[4].type_name =
        engine::net::rule_name("zandrel_world_data::identity::TeamId", ReplicationMode::OnChange);
    EXPECT_NE(digest_of(team_on_change), own);
}

TEST(InterpolatePosition, BlendsPerAxisWithoutClamping) {
    struct Case {
        float t;
        float x, y;
    };
    const zandrel_world_data::movement::WorldPosition start{0.0f, 0.0f}, end{2.0f, -4.0f};
    // At t = 1.5 the result runs past the end: x = 0 + 1.5 * 2 = 3 and y = 1.5 * -4 = -6. All
    // these values are exact in binary floating point, which is why plain equality works.
    for (const Case& c : {Case{0.0f, 0.0f, 0.0f}, Case{1.0f, 2.0f, -4.0f}, Case{0.5f, 1.0f, -2.0f},
                          Case{1.5f, 3.0f, -6.0f}}) {
        const auto p = interpolate_position(start, end, c.t);
        EXPECT_EQ(p.x, c.x) << c.t;
        EXPECT_EQ(p.y, c.y) << c.t;
    }
    // t = 0 gives the start exactly, even where end − start rounds.
    const zandrel_world_data::movement::WorldPosition a{0.1f, 1e8f}, b{0.7f, -3.0f};
    // Floats near 1e8 are 8 apart, so -3 - 1e8 is stored as -1e8 and the -3 is lost. A formula
    // that lets this difference leak into the result at t = 0 would miss the start.
    EXPECT_EQ(interpolate_position(a, b, 0.0f), a);
}

TEST(ConfigureClient, ExtrapolationIsTwiceTheSnapshotRoundedToTheNanosecond) {
    struct Case {
        std::int64_t snapshot_ns, expected_ns;
    };
    // The snapshot interval is doubled in whole nanoseconds: 16,666,667 gives 33,333,334 and
    // 33,333,333 gives 66,666,666. The tick stays the same in all three cases, so the limit
    // follows the snapshot interval alone.
    for (const Case& c :
         {Case{16'666'667, 33'333'334}, Case{33'333'333, 66'666'666}, Case{50'000'000, 100'000'000}}) {
        engine::App app;
        configure_client(app, engine::Duration(16'666'667), engine::Duration(c.snapshot_ns));
        const auto* config = app.world().resource<RemoteExtrapolationConfig>();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->tick_duration, engine::Duration(16'666'667));
        EXPECT_EQ(config->max_extrapolation.count(), c.expected_ns) << c.snapshot_ns;
    }
}

TEST(ConfigureClient, KeepsResourcesInsertedBeforeAndRegistersTheSharedProtocol) {
    engine::App app;
    ClientPlayerInput input;
    // A value that differs from the default, so that a fresh default put over it by
    // configure_client would be noticed.
    input.input.attack.pressed = true;
    app.insert_resource(input);
    app.insert_resource(JoinRejection{"vorher"});
    configure_client(app, engine::Duration(16'666'667), engine::Duration(33'333'333));
    EXPECT_EQ(*app.world().resource<ClientPlayerInput>(), input);
    EXPECT_EQ(app.world().resource<JoinRejection>()->text, "vorher");
    const auto& registry = app.world().resource<NetProtocol>()->registry;
    EXPECT_EQ(registry.check(), game_protocol_registry().check());
    // Compared separately, since check() covers messages, components and channels but not the
    // replication rules.
    EXPECT_EQ(registry.replication_digest(), game_protocol_registry().replication_digest());
    const auto* settings = app.world().resource<engine::net::InputSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->redundancy, 5u);
    EXPECT_FALSE(settings->rebroadcast);
}

TEST(ConfigureClient, TheTimelineConditionHoldsOnlyWhenTheStateExistsAndIsSynced) {
    engine::App app;
    bool answer = true;
    app.add_systems(engine::Update,
                    engine::system([&answer](engine::OptionRes<engine::net::InputTimelineSync> s) {
                        answer = client_input_timeline_synced(s);
                    }));
    auto ask = [&] {
        // Reset to true before each run, so a system that did not run can't pass for a "no" in the
        // first two checks.
        answer = true;
        app.run_schedule(engine::Update);
        return answer;
    };
    EXPECT_FALSE(ask());  // no state at all
    app.insert_resource(engine::net::InputTimelineSync{false, 1.0});
    EXPECT_FALSE(ask());
    app.insert_resource(engine::net::InputTimelineSync{true, 1.0});
    EXPECT_TRUE(ask());
}
