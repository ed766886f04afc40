// The mass model: reading by its keys and the structural check with its helpers.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "zandrel_world_data/mass_model.hpp"

namespace {

using namespace zandrel_world_data::mass;
using C = ComponentMassClass;

// Tests the mass model in three parts: the structural check, the text helpers it is described
// with, and the JSON reader. This sample is the valid starting point that the check's cases alter
// one at a time, and it is also the expected result of the reading test. Changing it therefore
// means changing the JSON there and the indices used in the cases.
MassModelDefinition small_model() {
    return MassModelDefinition{
        1,
        {{"hammerer", {{"body", C::medium}, {"hat", C::light}}, {"hammer"}},
         {"mage", {{"body", C::medium}, {"eye_left", C::excluded}}, {}}},
        {{"hammer", {{"head_mid", C::very_heavy}, {"shaft_center", C::medium}}}},
    };
}

TEST(MassModel, CheckHoldsForEveryRule) {
    struct Case {
        const char* what;
        std::function<void(MassModelDefinition&)> change;
        bool valid;
    };
    // Keys are compared exactly, so "Hammerer" and "hammerer" are two keys. Uniqueness holds
    // within characters and within weapons separately: a character may be called "hammer" like the
    // weapon. An equipped key must be non-empty and appear once per character, but it need not
    // name a listed weapon, as "sword" shows.
    const Case cases[] = {
        {"unchanged", [](MassModelDefinition&) {}, true},
        {"version 2", [](MassModelDefinition& m) { m.schema_version = 2; }, false},
        {"no characters", [](MassModelDefinition& m) { m.characters.clear(); }, false},
        {"empty weapons even though nobody equips",
         [](MassModelDefinition& m) {
             m.weapons.clear();
             // The reference to the hammer goes too, so the failure comes from the empty weapon
             // list and not from what a character equips.
             m.characters[0].equipped_weapon_asset_keys.clear();
         },
         false},
        {"character key twice", [](MassModelDefinition& m) { m.characters[1].asset_key = "hammerer"; },
         false},
        {"empty character key", [](MassModelDefinition& m) { m.characters[1].asset_key = ""; }, false},
        {"keys differing in case", [](MassModelDefinition& m) { m.characters[1].asset_key = "Hammerer"; },
         true},
        {"character and weapon share a key",
         [](MassModelDefinition& m) { m.characters[1].asset_key = "hammer"; }, true},
        {"weapon key twice", [](MassModelDefinition& m) { m.weapons.push_back(m.weapons[0]); }, false},
        {"character without components", [](MassModelDefinition& m) { m.characters[1].components.clear(); },
         false},
        {"component name twice in one character",
         [](MassModelDefinition& m) { m.characters[0].components[1].component_name = "body"; }, false},
        {"empty component name",
         [](MassModelDefinition& m) { m.weapons[0].components[0].component_name = ""; }, false},
        {"weapon without components", [](MassModelDefinition& m) { m.weapons[0].components.clear(); }, false},
        {"equips a weapon the model does not list",
         [](MassModelDefinition& m) { m.characters[1].equipped_weapon_asset_keys = {"sword"}; }, true},
        {"equips hammer twice",
         [](MassModelDefinition& m) { m.characters[0].equipped_weapon_asset_keys.push_back("hammer"); },
         false},
        {"equips the empty key",
         [](MassModelDefinition& m) { m.characters[1].equipped_weapon_asset_keys = {""}; }, false},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh model, so the failures stay independent of one another and of
        // the order of the table.
        MassModelDefinition model = small_model();
        c.change(model);
        EXPECT_EQ(model.is_valid(), c.valid) << c.what;
    }
}

// The helpers are called with vectors and lists, and with std::string, std::string_view and const
// char* elements, so a change to their signatures has to keep all of these compiling.
TEST(MassModel, TextHelpersTakeAnySequence) {
    // The two helpers part on an empty sequence: all_unique_nonempty accepts it, as no element
    // breaks the rule, while unique_nonempty demands at least one element.
    EXPECT_TRUE(all_unique_nonempty(std::vector<std::string>{}));
    EXPECT_FALSE(unique_nonempty(std::vector<std::string>{}));
    EXPECT_TRUE(unique_nonempty(std::list<std::string_view>{"a", "A"}));
    // The repeated "a" is not next to the first one, so comparing neighbours alone would miss it.
    EXPECT_FALSE(unique_nonempty(std::vector<const char*>{"a", "b", "a"}));
    EXPECT_FALSE(all_unique_nonempty(std::vector<std::string>{"a", ""}));
    EXPECT_FALSE(valid_component_assignments({}));
    // An excluded component still counts as an assignment, so a list holding nothing else is
    // valid.
    EXPECT_TRUE(valid_component_assignments(std::vector<ComponentMassAssignment>{{"body", C::excluded}}));
}

TEST(MassModel, ReadsByKeysAndNamesWhatIsWrong) {
    // Mixes the accepted spellings: unknown keys are skipped, known keys come in any order, and a
    // class is either a string or an object such as {"light": null}. The mage is written wholly as
    // arrays, where position stands for the key: name, components, equipped weapons.
    const auto model = MassModelDefinition::from_json(R"({
        "comment": {"anything": [1, 2]},
        "schema_version": 1,
        "characters": [
            {"asset_key": "hammerer", "note": null, "equipped_weapon_asset_keys": ["hammer"],
             "components": [{"component_name": "body", "classification": "medium", "x": 1},
                            {"classification": {"light": null}, "component_name": "hat"}]},
            ["mage", [["body", "medium"], ["eye_left", "excluded"]], []]
        ],
        "weapons": [{"asset_key": "hammer", "components": [{"component_name": "head_mid", "classification": "very_heavy"},
                                                          {"component_name": "shaft_center", "classification": "medium"}]}]
    })");
    ASSERT_TRUE(model) << model.error().to_string();
    // Equality with the sample shows that the keyed and the array form give the same values.
    EXPECT_EQ(*model, small_model());
    EXPECT_EQ(name_of(C::very_light), "very_light");

    struct Case {
        const char* json;
        const char* error;
    };
    // The path in a message names the innermost place that failed, as in
    // weapons[0].components[0].classification; a missing field is reported at the record that
    // lacks it. Variant names are case-sensitive, so "Medium" is unknown. Equipped weapons must be
    // written out even when there are none, and a repeated key is refused instead of the last one
    // winning. With schema_version -1 the bad value is reported, although characters is missing as
    // well.
    const Case cases[] = {
        {R"({"schema_version":1,"characters":[],"weapons":[{"asset_key":"h","components":[{"component_name":"a","classification":"Medium"}]}]})",
         "unknown variant `Medium`, expected one of `excluded`, `weightless`, `very_light`, `light`, "
         "`medium`, "
         "`heavy`, `very_heavy` at weapons[0].components[0].classification"},
        {R"({"schema_version":1,"characters":[],"weapons":[{"asset_key":"h","components":[{"component_name":"a","classification":4}]}]})",
         "invalid type: integer `4`, expected enum ComponentMassClass at "
         "weapons[0].components[0].classification"},
        {R"([])", "invalid length 0, expected struct MassModelDefinition with 3 elements"},
        {R"(1)", "invalid type: integer `1`, expected struct MassModelDefinition"},
        {R"({"schema_version":1,"characters":[5],"weapons":[]})",
         "invalid type: integer `5`, expected struct CharacterMassAssignment at characters[0]"},
        {R"({"schema_version":1,"characters":[],"weapons":[true]})",
         "invalid type: boolean `true`, expected struct AssetMassAssignment at weapons[0]"},
        {R"({"schema_version":1,"characters":[],"weapons":[{"asset_key":"h","components":["a"]}]})",
         "invalid type: string \"a\", expected struct ComponentMassAssignment at weapons[0].components[0]"},
        {R"({"schema_version":1,"characters":[{"asset_key":"a","components":[]}],"weapons":[]})",
         "missing field `equipped_weapon_asset_keys` at characters[0]"},
        {R"({"weapons":[],"schema_version":-1})",
         "invalid value: integer `-1`, expected u32 at schema_version"},
        {R"({"schema_version":1,"weapons":[],"characters":[],"weapons":[]})", "duplicate field `weapons`"},
    };
    for (const Case& c : cases) {
        const auto result = MassModelDefinition::from_json(c.json);
        // Guards the error() call below, and prints the JSON that was wrongly accepted.
        ASSERT_FALSE(result) << c.json;
        EXPECT_EQ(result.error().to_string(), c.error);
    }

    // Versions and emptiness are the check's business, not the reader's.
    const auto version_two =
        MassModelDefinition::from_json(R"({"schema_version":2,"characters":[],"weapons":[]})");
    ASSERT_TRUE(version_two);
    // This model breaks three rules at once: the version is 2, and both lists are empty.
    EXPECT_FALSE(version_two->is_valid());
}

}  // namespace
