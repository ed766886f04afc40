// The health geometry: reading (components may be left out), the check and the lookup by asset key.
#include <gtest/gtest.h>

#include <functional>

#include "zandrel_world_data/health_geometry.hpp"

namespace {

using namespace zandrel_world_data::health_geometry;

// Exercises the health geometry with gtest: its validity rules, its lookup by key and its JSON
// reading. Two tests start from this valid sample of two characters and alter their own copy,
// while the reading test builds its data from JSON text. The tests share no mutable state, so they
// can run in any order.
HealthGeometryDefinition small_geometry() {
    return HealthGeometryDefinition{1, {{"hammerer", {"body", "feet"}}, {"the_mirror", {"frame"}}}};
}

TEST(HealthGeometry, CheckHoldsForEveryRule) {
    struct Case {
        const char* what;
        std::function<void(HealthGeometryDefinition&)> change;
        bool valid;
    };
    // Component names must be unique and non-empty within one character only. Setting
    // components[1] to "body" gives the hammerer "body" twice and fails, while "body" in both
    // characters passes. An empty component list is valid, but an empty character list is not.
    const Case cases[] = {
        {"unchanged", [](HealthGeometryDefinition&) {}, true},
        {"version 2", [](HealthGeometryDefinition& g) { g.schema_version = 2; }, false},
        {"no characters", [](HealthGeometryDefinition& g) { g.characters.clear(); }, false},
        {"character key twice", [](HealthGeometryDefinition& g) { g.characters[1].asset_key = "hammerer"; },
         false},
        {"empty character key", [](HealthGeometryDefinition& g) { g.characters[1].asset_key = ""; }, false},
        {"character without components",
         [](HealthGeometryDefinition& g) { g.characters[1].components.clear(); }, true},
        {"component twice", [](HealthGeometryDefinition& g) { g.characters[0].components[1] = "body"; },
         false},
        {"empty component", [](HealthGeometryDefinition& g) { g.characters[1].components = {""}; }, false},
        {"same component in two characters",
         [](HealthGeometryDefinition& g) { g.characters[1].components = {"body"}; }, true},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one change cannot leak into the next.
        HealthGeometryDefinition geometry = small_geometry();
        c.change(geometry);
        EXPECT_EQ(geometry.is_valid(), c.valid) << c.what;
    }
}

TEST(HealthGeometry, LooksUpTheFirstExactKey) {
    HealthGeometryDefinition geometry = small_geometry();
    // This repeated key would fail is_valid, yet the lookup still has a defined answer: the first
    // match.
    geometry.characters.push_back({"hammerer", {"other"}});
    ASSERT_NE(geometry.character("hammerer"), nullptr);
    // Compares addresses, so the result must be the stored element itself and not an equal copy.
    EXPECT_EQ(geometry.character("hammerer"), &geometry.characters[0]);
    EXPECT_EQ(geometry.character("Hammerer"), nullptr);
    EXPECT_EQ(geometry.character(""), nullptr);
    EXPECT_EQ(geometry.character("zafire"), nullptr);
}

TEST(HealthGeometry, ReadsWithOptionalComponents) {
    // Covers the tolerant side of the reader: unknown keys such as "//" and "extra" are skipped,
    // "ghost" leaves out its components, and ["wisp"] gives a record as an array in member order
    // with the tail missing.
    const auto geometry = HealthGeometryDefinition::from_json(
        R"({"schema_version":1,"//":"x","characters":[{"asset_key":"hammerer","components":["body","feet"]},
           {"asset_key":"the_mirror","components":["frame"],"extra":{}}, {"asset_key":"ghost"}, ["wisp"]]})");
    ASSERT_TRUE(geometry) << geometry.error().to_string();
    ASSERT_EQ(geometry->characters.size(), 4u);
    EXPECT_EQ(geometry->characters[1], (CharacterHealthAssignment{"the_mirror", {"frame"}}));
    EXPECT_TRUE(geometry->characters[2].components.empty());
    EXPECT_TRUE(geometry->characters[3].components.empty());
    EXPECT_TRUE(geometry->is_valid());

    struct Case {
        const char* json;
        const char* error;
    };
    // Leaving components out is allowed, but an explicit null is an error, and so is an array with
    // more elements than the struct has members. The message ends with the path to the faulty
    // value; an error at the root has no path.
    const Case cases[] = {
        {R"({"schema_version":1,"characters":[{"asset_key":"a","components":null}]})",
         "invalid type: null, expected a sequence at characters[0].components"},
        {R"({"schema_version":1,"characters":[{"components":[]}]})",
         "missing field `asset_key` at characters[0]"},
        {R"({"schema_version":1,"characters":["a"]})",
         "invalid type: string \"a\", expected struct CharacterHealthAssignment at characters[0]"},
        {R"({"schema_version":1,"characters":[["a",[],3]]})",
         "invalid length 3, expected struct CharacterHealthAssignment with 2 elements at characters[0]"},
        {R"("x")", "invalid type: string \"x\", expected struct HealthGeometryDefinition"},
    };
    for (const Case& c : cases) {
        const auto result = HealthGeometryDefinition::from_json(c.json);
        // Stops the test here on an unexpected success, before error() is asked for.
        ASSERT_FALSE(result) << c.json;
        EXPECT_EQ(result.error().to_string(), c.error);
    }
}

}  // namespace
