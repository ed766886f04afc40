// The authoritative side's catalogs: abilities from the character profiles, and masses and speeds from
// the drawn areas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation_fixture.hpp"
#include "zandrel_simulation/abilities.hpp"
#include "zandrel_simulation/mass_catalog.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/portal.hpp"

namespace {

using namespace zandrel_simulation;
using sim_test::embedded;
using zandrel_content::derived::CharacterMassGeometryCatalog;
using zandrel_content::derived::DensityAreas;
using zandrel_world_data::identity::CharacterId;
namespace wd = sim_test::wd;

// Checks what the two catalogs build from the embedded design and content, and which message a bad
// input gives. Ability tests look names up per character and then spawn entities to see which
// components result; mass tests compare speeds with those of the hammerer and the rogue, the two
// ends of the scale. Altered inputs are copies, so the shared embedded data stays as loaded. Keys
// passed here must be valid identifiers, since the lookup result is dereferenced unchecked.
CharacterId id(const char* key) { return *CharacterId::from_text(key); }

// Copies the span into a vector because std::span has no equality operator.
std::vector<Ability> list(std::span<const Ability> abilities) { return {abilities.begin(), abilities.end()}; }

TEST(AbilityCatalog, EveryPlayableCharacterOfTheDesignWithItsAbilitiesInOrder) {
    const auto catalog = CharacterAbilityCatalog::from_design(embedded().documents.design);
    ASSERT_TRUE(catalog) << catalog.error().text();
    EXPECT_EQ(list(catalog->abilities(id("hammerer"))), (std::vector{Ability::HammerStrike}));
    EXPECT_EQ(list(catalog->abilities(id("mage"))), (std::vector{Ability::EyeBeams}));
    EXPECT_EQ(list(catalog->abilities(id("zafire"))), (std::vector{Ability::Jump, Ability::Fly}));
    EXPECT_EQ(list(catalog->abilities(id("sorcerer"))),
              (std::vector{Ability::Blink, Ability::Teleport, Ability::Portal}));
    EXPECT_TRUE(catalog->abilities(id("rogue")).empty()) << "not a playable character of the design";
}

TEST(AbilityCatalog, UnknownNameFailsTheWholeCatalogNamingCharacterAndName) {
    auto design = embedded().documents.design;
    // Names match by exact case: "Jump" is known and "jump" is not. The one bad name is enough to
    // refuse the catalog, although the other is fine.
    design.profiles[id("zafire")].ability_name_keys = {"Jump", "jump"};
    const auto catalog = CharacterAbilityCatalog::from_design(design);
    ASSERT_FALSE(catalog);
    EXPECT_EQ(catalog.error().text(), "zafire needs ability 'jump', which is not implemented");
}

TEST(AbilityCatalog, InsertsTheStateAndMarkersOfEachAbility) {
    auto design = embedded().documents.design;
    // The repeated "Jump" shows that inserting the same ability twice does no harm.
    design.profiles[id("zafire")].ability_name_keys = {"Jump", "Fly", "Jump"};
    design.profiles[id("sorcerer")].ability_name_keys = {};
    const auto catalog = CharacterAbilityCatalog::from_design(design);
    ASSERT_TRUE(catalog);

    engine::World world;
    // Spawning and inserting go through the command queue, so the world is flushed before the
    // entity's components are looked at.
    const auto spawn_with_abilities = [&](const char* key) {
        auto commands = world.commands();
        auto entity = commands.spawn();
        catalog->insert_ability_state(id(key), entity);
        world.flush();
        return entity.id();
    };
    const auto zafire = spawn_with_abilities("zafire");
    EXPECT_TRUE(world.has<wd::jump::JumpState>(zafire));
    EXPECT_TRUE(world.has<wd::jump::CanJump>(zafire));
    EXPECT_TRUE(world.has<wd::jump::CanFly>(zafire));
    EXPECT_FALSE(world.has<wd::jump::CanBlink>(zafire));

    const auto hammerer = spawn_with_abilities("hammerer");
    // The hammer strike brings two components, the attack state and the weapon aim it swings
    // along.
    EXPECT_EQ(*world.get<wd::combat::WeaponAimState>(hammerer),
              (wd::combat::WeaponAimState{0.0f, wd::combat::WeaponTurnDirection::Clockwise}));
    EXPECT_EQ(*world.get<wd::combat::HammerAttackState>(hammerer), wd::combat::HammerAttackState{});
    EXPECT_FALSE(world.has<wd::combat::MageAttackState>(hammerer));

    EXPECT_TRUE(world.has<wd::combat::MageAttackState>(spawn_with_abilities("mage")));
    const auto sorcerer = spawn_with_abilities("sorcerer");
    const auto rogue = spawn_with_abilities("rogue");
    // Neither has abilities in this catalog: the sorcerer's list was emptied above and the rogue
    // is not playable. Both still spawn, just without ability state.
    for (const auto e : {sorcerer, rogue}) {
        EXPECT_FALSE(world.has<wd::jump::JumpState>(e));
        EXPECT_FALSE(world.has<wd::portal::PortalState>(e));
        EXPECT_FALSE(world.has<wd::combat::HammerAttackState>(e));
    }
}

TEST(MassCatalog, HammererAndRogueSetTheRangeOfSpeeds) {
    const auto& masses = embedded().rules.masses;
    const auto hammerer = masses.character(id("hammerer"));
    const auto rogue = masses.character(id("rogue"));
    // Both lookups return optionals, so the test stops here rather than dereference an empty one.
    ASSERT_TRUE(hammerer && rogue);
    EXPECT_EQ(hammerer->subzandrel_tiles_per_second, 3.0f);
    EXPECT_EQ(hammerer->normal_speed_meters_per_second, 3.0f);
    EXPECT_EQ(rogue->subzandrel_tiles_per_second, 5.5f);
    EXPECT_EQ(rogue->movement, rogue->body) << "the weapon does not count with the built-in tuning";
    EXPECT_GT(hammerer->movement, rogue->movement);
    // The heaviest and lightest references set the limits, and the remaining characters must fall
    // between them, ends included.
    for (const auto& [key, mass] : masses.characters) {
        EXPECT_GE(mass.subzandrel_tiles_per_second, 3.0f) << key.text();
        EXPECT_LE(mass.subzandrel_tiles_per_second, 5.5f) << key.text();
    }
    EXPECT_EQ(masses.character(id("no_such")), std::nullopt);
}

// A small geometry: medium areas only, so the mass equals the area.
CharacterMassGeometryCatalog geometry(const std::vector<std::pair<const char*, float>>& bodies) {
    // The zero weapon areas add no mass, but the entry itself must exist: a character without one
    // fails the build, as the failure test below shows.
    CharacterMassGeometryCatalog g;
    for (const auto& [key, area] : bodies) {
        g.bodies[id(key)] = DensityAreas{0.0f, 0.0f, 0.0f, area, 0.0f, 0.0f};
        g.equipped_weapons[id(key)] = DensityAreas{};
    }
    return g;
}

TEST(MassCatalog, CharactersBeyondTheReferencesAreHeldAtTheirPaceAndListed) {
    // Unclamped, titan would get (16 / 32)^0.25 ≈ 0.84, a share of −0.16 and about 2.6 tiles per
    // second. Feather would get (16 / 0.5)^0.25 ≈ 2.38, a share of 1.38 and about 6.4. Both are
    // held at the nearer end, 3.0 and 5.5.
    const auto built = CharacterMassCatalog::from_geometry(
        embedded().documents.tuning,
        geometry({{"hammerer", 16.0f}, {"rogue", 1.0f}, {"titan", 32.0f}, {"mid", 4.0f}, {"feather", 0.5f}}));
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(built->character(id("titan"))->subzandrel_tiles_per_second, 3.0f);
    EXPECT_EQ(built->character(id("feather"))->subzandrel_tiles_per_second, 5.5f);
    // (16 / 4)^0.25 = √2 against (16 / 1)^0.25 = 2: share √2 − 1 of the way.
    EXPECT_NEAR(built->character(id("mid"))->subzandrel_tiles_per_second,
                3.0f + 2.5f * (std::sqrt(2.0f) - 1.0f), 1e-5f);
    // Feather comes before titan although titan was given first, so the list does not keep the
    // order of the input. The references and mid are not in it.
    EXPECT_EQ(built->clamped_characters, (std::vector{id("feather"), id("titan")}));
}

TEST(MassCatalog, FailuresNameTheirCause) {
    auto weightless = geometry({{"hammerer", 16.0f}, {"rogue", 1.0f}});
    // An area in the first slot alone yields no movement mass, so having geometry is not the same
    // as having weight.
    weightless.bodies[id("ghost")] = DensityAreas{3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    weightless.equipped_weapons[id("ghost")] = DensityAreas{};
    auto no_weapon_areas = geometry({{"hammerer", 16.0f}, {"rogue", 1.0f}});
    // Erasing the entry differs from zeroing it: zero areas mean a weapon without mass, a missing
    // entry is an error.
    no_weapon_areas.equipped_weapons.erase(id("rogue"));
    auto bad_tuning = embedded().documents.tuning;
    bad_tuning.mass.medium_density_factor = 0.0f;
    auto frozen = embedded().documents.tuning;
    // With this factor at 0 the masses are still valid, so the build gets as far as the normal
    // speed before it fails.
    frozen.speed.subworld04_factor = 0.0f;

    struct Case {
        zandrel_design::ZandrelDesign tuning;
        CharacterMassGeometryCatalog geometry;
        std::string text;
    };
    const auto& tuning = embedded().documents.tuning;
    // Each row is broken in one respect, so the text shows which check refused it. Equal masses
    // are refused like a heavier rogue: (1 / 1)^0.25 − 1 = 0 leaves no span to place other
    // characters on.
    const Case cases[] = {
        {bad_tuning, geometry({{"hammerer", 16.0f}, {"rogue", 1.0f}}), "mass configuration is invalid"},
        {tuning, weightless, "ghost does not derive a positive finite movement mass"},
        {tuning, no_weapon_areas, "rogue is missing equipped weapon mass geometry"},
        {tuning, geometry({{"rogue", 1.0f}}), "missing Hammerer mass geometry"},
        {tuning, geometry({{"hammerer", 1.0f}}), "missing Rogue mass geometry"},
        {tuning, geometry({{"hammerer", 1.0f}, {"rogue", 1.0f}}),
         "the Rogue is not faster than the Hammerer"},
        {tuning, geometry({{"hammerer", 1.0f}, {"rogue", 3.0f}}),
         "the Rogue is not faster than the Hammerer"},
        {frozen, geometry({{"hammerer", 16.0f}, {"rogue", 1.0f}}),
         "hammerer does not derive a positive finite normal speed"},
    };
    for (const Case& c : cases) {
        const auto built = CharacterMassCatalog::from_geometry(c.tuning, c.geometry);
        // Stops at the first row that builds, because a successful result has no error to read.
        ASSERT_FALSE(built) << c.text;
        EXPECT_EQ(built.error().text(), c.text);
    }
}

}  // namespace
