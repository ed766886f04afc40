// Characters spawned by the harness carry what the server gives them: identity, mass, health, abilities,
// and a place on the Overworld grid or in an arena that the registry knows.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "harness_fixture.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace {

using namespace sim_harness;
using harness_test::make_sim;
using harness_test::must;
namespace wd = zandrel_world_data;

// Presence is a non-null pointer from get, so this works for any component type and says nothing
// about its value.
template <class T>
bool has(const HeadlessSim& sim, engine::Entity e) {
    return sim.world().get<T>(e) != nullptr;
}

// Each row runs in a simulation of its own, so nothing spawned for one character can satisfy the
// checks of the next. Ability flags are compared for equality, so a component the row denies fails
// the test just as a missing one does.
TEST(SpawnCharacter, EquipsEachCharacterWithItsAbilitiesAndItsPlace) {
    struct Case {
        const char* character;
        bool overworld;
        bool hammer, eyes, jump, fly, blink, teleport, portal;
    };
    // After the name, the flags follow the field order of Case: zafire's row reads overworld, no
    // hammer, no eyes, jump, fly, then three times false. A flag added in the middle of the struct
    // has to be added at the same place in each row, because shifted bools would still compile.
    const Case cases[] = {
        {"hammerer", false, true, false, false, false, false, false, false},
        {"mage", false, false, true, false, false, false, false, false},
        {"zafire", true, false, false, true, true, false, false, false},
        {"sorcerer", true, false, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        auto sim = make_sim(Form::Authoritative);
        CharacterSpawn spawn;
        spawn.character = c.character;
        // Actor, owner and team get three different numbers, so a spawn that mixed up two of them
        // would fail the identity checks below.
        spawn.actor_id = 9;
        spawn.owner = 77;
        spawn.team = 2;
        // Off the tile's centre on purpose: the Overworld puts the character on the centre.
        const wd::movement::WorldPosition asked{harness_test::room_centre(3, 4).x + 0.3f,
                                                harness_test::room_centre(3, 4).y - 0.4f};
        // The arena rows name slot 3 and room (20, 30) but give no position, which leaves the
        // exact spot to the spawn code.
        if (c.overworld)
            spawn.placement = OverworldPlacement{asked};
        else
            spawn.placement = ArenaPlacement{3, 20, 30, std::nullopt};
        const engine::Entity e = must(sim->spawn_character(spawn));

        const auto& data = sim->data();
        // The lookup is dereferenced directly, so a row must name a character that from_text
        // knows; unknown names belong in the refusal test.
        const auto id = *wd::identity::CharacterId::from_text(c.character);
        const auto& w = sim->world();
        EXPECT_EQ(w.get<wd::identity::ActorId>(e)->value, 9u);
        EXPECT_EQ(w.get<wd::identity::PlayerOwner>(e)->value, 77u);
        EXPECT_EQ(w.get<wd::identity::TeamId>(e)->value, 2u);
        EXPECT_EQ(w.get<wd::identity::SelectedCharacter>(e)->value, c.character);
        // Mass, health and stamina are expected from the simulation's own data instead of
        // literals, so retuning those numbers does not break this test.
        EXPECT_EQ(*w.get<wd::mass::CharacterMass>(e), *data.rules.masses.character(id));
        const float hp = *data.rules.health.max_hp(id);
        // The same number fills both fields, here and for stamina: a new character starts full.
        EXPECT_EQ(*w.get<wd::combat::CharacterHealth>(e), (wd::combat::CharacterHealth{hp, hp}));
        const float stamina = data.documents.tuning.locomotion.default_max_stamina;
        EXPECT_EQ(*w.get<wd::movement::StaminaState>(e), (wd::movement::StaminaState{stamina, stamina}));
        EXPECT_EQ(*w.get<wd::life::CharacterLifeState>(e), wd::life::CharacterLifeState::Alive);
        // Unlike health and mass, the camera and vision values are fixed numbers here and the same
        // for all four characters.
        EXPECT_EQ(*w.get<wd::jump::CameraRadius>(e), (wd::jump::CameraRadius{11, 6}));
        EXPECT_EQ(*w.get<wd::jump::CameraFollow>(e), wd::jump::CameraFollow::Entity);
        EXPECT_EQ(*w.get<wd::jump::VisionRadius>(e), (wd::jump::VisionRadius{1, 1}));
        // These components are required whatever the row's flags say, and only their presence is
        // checked. A failure names the character through the trace but not the component, since
        // the loop sees plain bools.
        for (const bool present :
             {has<wd::life::DeathConfirmationState>(*sim, e), has<wd::life::RevivalState>(*sim, e),
              has<wd::life::RespawnState>(*sim, e), has<wd::movement::RunState>(*sim, e),
              has<wd::movement::DashState>(*sim, e), has<wd::status::StatusEffectState>(*sim, e),
              has<wd::movement::MovementVelocity>(*sim, e), has<wd::combat::GazeDirection>(*sim, e),
              has<wd::input::MovementIntent>(*sim, e), has<wd::input::DeathConfirmIntent>(*sim, e),
              has<zandrel_network::PlayerInputState>(*sim, e)})
            EXPECT_TRUE(present);

        // The hammer flag stands for two components, the attack state and the weapon aim.
        EXPECT_EQ(has<wd::combat::HammerAttackState>(*sim, e), c.hammer);
        EXPECT_EQ(has<wd::combat::WeaponAimState>(*sim, e), c.hammer);
        EXPECT_EQ(has<wd::combat::MageAttackState>(*sim, e), c.eyes);
        // JumpState is shared by four abilities: the sorcerer must have it through blink and
        // teleport although CanJump is absent, while the hammerer must not have it. Portal is left
        // out because it has a state of its own, checked below.
        EXPECT_EQ(has<wd::jump::JumpState>(*sim, e), c.jump || c.fly || c.blink || c.teleport);
        EXPECT_EQ(has<wd::jump::CanJump>(*sim, e), c.jump);
        EXPECT_EQ(has<wd::jump::CanFly>(*sim, e), c.fly);
        EXPECT_EQ(has<wd::jump::CanBlink>(*sim, e), c.blink);
        EXPECT_EQ(has<wd::jump::CanTeleport>(*sim, e), c.teleport);
        EXPECT_EQ(has<wd::portal::CanPortal>(*sim, e), c.portal);
        EXPECT_EQ(has<wd::portal::PortalState>(*sim, e), c.portal);

        const auto position = *w.get<wd::movement::WorldPosition>(e);
        if (c.overworld) {
            EXPECT_EQ(w.get<wd::subworld::SubworldId>(e)->value, 1u);
            // The expected tile is worked out from the position asked for, not from the result.
            // The offset of (0.3, -0.4) from the room's centre therefore has to disappear: the
            // character must stand on the centre of the tile that contains the asked point.
            const auto tile = zandrel_subzandrel::world_map::tile_of_position({asked.x, asked.y});
            EXPECT_EQ(*w.get<wd::subworld::GridMover>(e),
                      (wd::subworld::GridMover{tile, std::nullopt, 0, 0}));
            const glm::vec2 centre = zandrel_subzandrel::world_map::tile_center(tile);
            EXPECT_EQ(position, (wd::movement::WorldPosition{centre.x, centre.y}));
            // A character has either a GridMover or an ArenaInstance; each branch checks that the
            // other one is absent.
            EXPECT_FALSE(has<wd::subworld::ArenaInstance>(*sim, e));
        } else {
            EXPECT_EQ(w.get<wd::subworld::SubworldId>(e)->value, 4u);
            EXPECT_EQ(*w.get<wd::subworld::ArenaInstance>(e), (wd::subworld::ArenaInstance{3, 20, 30}));
            const auto* map = w.resource<zandrel_subworld04::Arenas>()->get(3);
            // The map is dereferenced next, so a missing arena must stop here. ASSERT returns from
            // the whole test, so later rows are not run either.
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->room_x, 20u);
            EXPECT_EQ(map->room_y, 30u);
            // No position was asked for, so the test only requires that the chosen point leads
            // back to slot 3.
            EXPECT_EQ(zandrel_subworld04::arena_slot_at({position.x, position.y}),
                      std::optional<std::uint16_t>(3));
            EXPECT_FALSE(has<wd::subworld::GridMover>(*sim, e));
        }
    }
}

TEST(SpawnCharacter, SharesAnArenaAndLeavesRemoteCharactersWithoutInput) {
    auto sim = make_sim(Form::Predicting);
    // Both spawns name slot 0 but ask for different rooms, (5, 6) and (40, 41), so the result
    // shows whose room counts. The last field differs too: true makes the second character remote.
    CharacterSpawn first{"hammerer", 1, 0, 0, ArenaPlacement{0, 5, 6, std::nullopt}, false};
    CharacterSpawn second{"mage", 2, 0, 0, ArenaPlacement{0, 40, 41, std::nullopt}, true};
    must(sim->spawn_character(first));
    const engine::Entity remote = must(sim->spawn_character(second));
    // The slot already holds an arena: the second character joins it instead of rebuilding it.
    EXPECT_EQ(*sim->world().get<wd::subworld::ArenaInstance>(remote), (wd::subworld::ArenaInstance{0, 5, 6}));
    // A single map shows that the second request registered no arena of its own.
    EXPECT_EQ(sim->world().resource<zandrel_subworld04::Arenas>()->maps().size(), 1u);
    EXPECT_FALSE(has<zandrel_network::PlayerInputState>(*sim, remote));
    EXPECT_FALSE(has<wd::input::MovementIntent>(*sim, remote));
    EXPECT_FALSE(has<wd::input::AttackIntent>(*sim, remote));
    // Being remote removes the input components only; the mage's attack state must still be there.
    EXPECT_TRUE(has<wd::combat::MageAttackState>(*sim, remote));

    // The world's colliders follow the new arena on the next tick.
    sim->step();
    EXPECT_FALSE(
        sim->world().resource<zandrel_content::derived::WorldCollisionGeometryCatalog>()->geometries.empty());
}

TEST(SpawnCharacter, RefusesUnknownCharactersAndArenaPositionsOutsideTheSlot) {
    // Rows of plain values: the spawn record is built per row, so the table itself owns nothing.
    struct Case {
        const char* character;
        std::variant<OverworldPlacement, ArenaPlacement> placement;
        const char* error;
    };
    // The last row uses a known character, so only its position can be the reason for the refusal.
    const Case cases[] = {
        {"nobody", OverworldPlacement{}, "unknown character 'nobody'"},
        {"", OverworldPlacement{}, "unknown character ''"},
        {"mage", ArenaPlacement{2, 1, 1, wd::movement::WorldPosition{-260.0f, 0.0f}},
         "position (-260, 0) lies outside arena 2"},
    };
    for (const Case& c : cases) {
        auto sim = make_sim(Form::Authoritative);
        const auto refused = sim->spawn_character(CharacterSpawn{c.character, 1, 0, 0, c.placement, false});
        // The error is read only after the refusal is certain. Its text is compared whole,
        // including the way -260.0f is printed as -260.
        ASSERT_FALSE(refused) << c.error;
        EXPECT_EQ(refused.error().text, c.error);
        // The simulation was new, so a count of zero shows that the refused spawn left no
        // half-built entity behind.
        EXPECT_EQ(sim->world().entity_count(), 0u) << c.error;
    }
}

}  // namespace
