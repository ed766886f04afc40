// Maximum hit points from health areas, and body and weapon areas per density class.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "content_fixture.hpp"
#include "zandrel_content/derived/health_mass.hpp"

namespace {

using namespace zandrel_content::derived;
using zandrel_content::manifest::RuntimeContent;
using zandrel_content::manifest::RuntimeManifest;
using zandrel_world_data::health_geometry::HealthGeometryDefinition;
using zandrel_world_data::mass::ComponentMassClass;
using zandrel_world_data::mass::MassModelDefinition;

// Dereferences without a check, so the key has to be one that from_text accepts.
CharacterId id(const char* key) { return *CharacterId::from_text(key); }

// Hammerer: body 1 m² plus feet 1 m²; "big": body scaled to 4 m²; "ghostly": no health entry.
RuntimeContent health_content() {
    RuntimeContent content;
    content.character_manifests.emplace(id("hammerer"), fixture::hammerer());
    RuntimeManifest big = fixture::manifest("big", "character");
    // Doubling both axes makes the unit square 4 m², twice the hammerer's 2 m².
    big.components[0].local_transform.scale = {2, 2};
    content.character_manifests.emplace(id("big"), big);
    content.character_manifests.emplace(id("ghostly"), fixture::manifest("ghostly", "character"));
    // The hammer sits in a field of its own beside the characters; the mass catalog reads it for
    // equipped weapons.
    content.hammer = fixture::hammer();
    return content;
}

// The ghostly entry lists no components, which is accepted and differs from a character that is
// not listed at all.
HealthGeometryDefinition health_definition() {
    return HealthGeometryDefinition{1, {{"hammerer", {"body", "feet"}}, {"big", {"body"}}, {"ghostly", {}}}};
}

// The hammerer anchors the scale: its 2 m² stand for 140 points, so the 4 m² of "big" give 140 * 4
// / 2 = 280.
TEST(CharacterHealthCatalog, HitPointsScaleWithArea) {
    auto catalog = CharacterHealthCatalog::from_content(health_content(), health_definition());
    ASSERT_TRUE(catalog) << catalog.error().text();
    EXPECT_EQ(catalog->max_hp(id("hammerer")), 140.0f);
    EXPECT_EQ(catalog->max_hp(id("big")), 280.0f);
    EXPECT_EQ(catalog->max_hp(id("ghostly")), 1.0f);  // named with no components
    // A character without an entry gives no value, rather than zero or the minimum of 1.
    EXPECT_EQ(catalog->max_hp(id("mage")), std::nullopt);
}

TEST(CharacterHealthCatalog, Failures) {
    struct Case {
        const char* what;
        // Receives both inputs, because some faults lie in the content and others in the
        // definition.
        std::function<void(RuntimeContent&, HealthGeometryDefinition&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"unknown component",
         [](RuntimeContent&, HealthGeometryDefinition& d) { d.characters[1].components = {"torso"}; },
         "big health geometry names unknown Component torso"},
        {"contour only",
         [](RuntimeContent& c, HealthGeometryDefinition&) {
             // The component keeps its name, so the lookup succeeds and the missing fill is what
             // gets reported.
             c.character_manifests.at(id("big")).components[0].mesh.reset();
         },
         "big health geometry names Component body, which draws an open Contour and has no area"},
        {"empty mesh",
         [](RuntimeContent& c, HealthGeometryDefinition&) {
             // The mesh is present but has no triangles, so its area is 0. A listed component
             // without area is an error, unlike the ghostly entry, which lists nothing and gets 1
             // point.
             c.character_manifests.at(id("big")).components[0].mesh->indices.clear();
         },
         "big health geometry encloses no positive area"},
        {"area failure passes through",
         [](RuntimeContent& c, HealthGeometryDefinition&) {
             // The text arrives without the character's name in front, unlike the messages built
             // by the catalog itself.
             c.character_manifests.at(id("big")).components[0].parent_component_id = "nowhere";
         },
         "missing parent component nowhere"},
        {"unknown character after every area",
         [](RuntimeContent&, HealthGeometryDefinition& d) {
             // Added behind three sound entries, so the unknown character is the one thing left to
             // report.
             d.characters.push_back({"wizard", {"body"}});
         },
         "health geometry names unknown Character wizard"},
        {"no hammerer entry",
         [](RuntimeContent&, HealthGeometryDefinition& d) { d.characters.erase(d.characters.begin()); },
         "missing Hammerer health area"},
    };
    for (const Case& c : cases) {
        // Fresh copies for each row, so that one edit cannot leak into the next case.
        RuntimeContent content = health_content();
        HealthGeometryDefinition definition = health_definition();
        c.edit(content, definition);
        auto got = CharacterHealthCatalog::from_content(content, definition);
        // ASSERT, because the error may not be read from a successful result. It ends the whole
        // test, so later rows do not run after such a failure.
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().text(), c.message) << c.what;
    }
}

// Names just the hammerer and the hammer. "big" and "ghostly" stay out on purpose of the tests
// that look at unnamed characters.
MassModelDefinition mass_definition() {
    return MassModelDefinition{
        1,
        {{"hammerer",
          {{"body", ComponentMassClass::heavy}, {"feet", ComponentMassClass::excluded}},
          {"hammer"}}},
        {{"hammer", {{"shaft", ComponentMassClass::light}, {"head_left", ComponentMassClass::very_heavy}}}}};
}

TEST(CharacterMassGeometryCatalog, BodyAndWeaponAreasByClass) {
    RuntimeContent content = health_content();
    // Halves the area of the component that is assigned very_heavy, so its share can be told from
    // the shaft's 1 m².
    content.hammer.components[1].local_transform.scale = {0.5f, 1};
    auto catalog = CharacterMassGeometryCatalog::from_content(content, mass_definition());
    ASSERT_TRUE(catalog) << catalog.error().text();
    // The slots run from light to heavy density: weightless is the first, light the third, medium
    // the fourth, heavy the fifth and very_heavy the last. The body's 1 m² lands in the heavy
    // slot.
    EXPECT_EQ(catalog->body(id("hammerer")), (DensityAreas{0, 0, 0, 0, 1, 0}));  // feet excluded
    // The shaft gives 1 m² to the light slot and the scaled head 0.5 m² to the very_heavy slot.
    // Weapon areas are kept apart from the body's.
    EXPECT_EQ(catalog->equipped_weapon(id("hammerer")), (DensityAreas{0, 0, 1, 0, 0, 0.5f}));
    EXPECT_EQ(catalog->body(id("big")), (DensityAreas{0, 0, 0, 4, 0, 0}));  // unnamed: medium
    // A known character without a weapon gives all zeros, while an unknown one, as checked below,
    // gives no value.
    EXPECT_EQ(catalog->equipped_weapon(id("big")), DensityAreas{});
    EXPECT_EQ(catalog->body(id("mage")), std::nullopt);
    EXPECT_EQ(catalog->equipped_weapon(id("mage")), std::nullopt);
    // All three characters of the content are in the catalog, although the definition names one of
    // them.
    EXPECT_EQ(catalog->character_ids().size(), 3u);
}

TEST(DensityAreasForManifest, ContourOnlyAndExcludedComponents) {
    RuntimeManifest m = fixture::hammerer();
    // Adds a component without a fill to the hammerer's body and feet of 1 m² each.
    m.components.push_back(fixture::component("outline"));
    m.components.back().mesh.reset();
    using A = zandrel_world_data::mass::ComponentMassAssignment;

    EXPECT_EQ(*density_areas_for_manifest(m, {}),
              (DensityAreas{0, 0, 0, 2, 0, 0}));  // unassigned outline ignored
    // With the body excluded, the feet's 1 m² is all that is left in the medium slot.
    const std::vector<A> body_excluded = {{"body", ComponentMassClass::excluded}};
    EXPECT_EQ(*density_areas_for_manifest(m, body_excluded), (DensityAreas{0, 0, 0, 1, 0, 0}));
    // The second entry for the same name replaces the first: the body moves to the weightless slot
    // and nothing stays in light, so the area is not counted twice.
    const std::vector<A> later_wins = {{"body", ComponentMassClass::light},
                                       {"body", ComponentMassClass::weightless}};
    EXPECT_EQ(*density_areas_for_manifest(m, later_wins), (DensityAreas{1, 0, 0, 1, 0, 0}));

    // Left unassigned, the outline is skipped; given a class that would need an area, it becomes
    // an error.
    const std::vector<A> outline_light = {{"outline", ComponentMassClass::light}};
    EXPECT_EQ(density_areas_for_manifest(m, outline_light).error().text(),
              "hammerer contour-only Component outline must be excluded from mass");
    const std::vector<A> unknown = {{"cape", ComponentMassClass::light}};
    EXPECT_EQ(density_areas_for_manifest(m, unknown).error().text(),
              "hammerer mass assignments reference unknown Component cape");

    // Each factor is a finite float, but their product of about 1e60 is far above the float
    // maximum of about 3.4e38. The infinite area is refused before it can spoil a sum.
    m.components[1].local_transform.scale = {1e30f, 1e30f};
    EXPECT_EQ(density_areas_for_manifest(m, {}).error().text(),
              "hammerer Component feet has invalid mass area inf");
    // The transform failure is reported with the manifest and component named in front, where the
    // health catalog passes the bare text on.
    m.components[1].parent_component_id = "feet";
    EXPECT_EQ(density_areas_for_manifest(m, {}).error().text(),
              "cannot derive mass area for hammerer Component feet: component transform cycle");
}

TEST(CharacterMassGeometryCatalog, Failures) {
    struct Case {
        const char* what;
        // Edits the definition alone; the content is the same sound one for all rows.
        std::function<void(MassModelDefinition&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"invalid definition", [](MassModelDefinition& d) { d.schema_version = 2; },
         "mass definition is invalid"},
        {"no hammer entry", [](MassModelDefinition& d) { d.weapons[0].asset_key = "mace"; },
         "mass definition is missing Hammer"},
        {"hammer component unknown",
         [](MassModelDefinition& d) { d.weapons[0].components[0].component_name = "grip"; },
         "hammer mass assignments reference unknown Component grip"},
        {"other weapon", [](MassModelDefinition& d) { d.characters[0].equipped_weapon_asset_keys = {"bow"}; },
         "hammerer references unsupported equipped weapon bow"},
        {"unknown character",
         [](MassModelDefinition& d) {
             // The entry is well formed and equips nothing, so the name missing from the content
             // is its one fault.
             d.characters.push_back({"wizard", {{"body", ComponentMassClass::medium}}, {}});
         },
         "mass definition names unknown Character wizard"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so an edit does not carry over.
        MassModelDefinition definition = mass_definition();
        c.edit(definition);
        auto got = CharacterMassGeometryCatalog::from_content(health_content(), definition);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().text(), c.message) << c.what;
    }
}

TEST(PlainDecimal, ShortestTextWithoutExponent) {
    // The text has to be the shortest that still reads back as the same float, written out in
    // full. So 0.1f gives "0.1" though its stored value differs slightly, 1e-7f is padded with
    // leading zeros, and the largest float keeps eight digits followed by zeros.
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {-2.0f, "-2"},
        {0.1f, "0.1"},
        {1.5f, "1.5"},
        {-0.375f, "-0.375"},
        {1e-7f, "0.0000001"},
        {1.25e10f, "12500000000"},
        {3.4028235e38f, "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(plain_decimal(c.value), c.text) << c.text;
}

}  // namespace
