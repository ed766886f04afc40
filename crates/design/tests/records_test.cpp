// The JSON design records: the embedded values, reading rules at their edges and each record's check
// at the boundaries of its conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "zandrel_design/game_design.hpp"
#include "zandrel_design/records.hpp"

namespace {

using namespace zandrel_design;

// Fed to fields such as stretch, projectile speed and charge step, which a plain "greater than 0"
// or "at least 0" condition would let through. The edges that use it expect a refusal, so those
// fields must be finite as well as in range.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The design is loaded on the first call and the same object is handed to the later callers. It is
// const because the tests share it: a test that wants a changed record has to copy one out first,
// as expect_edges does, or one test's edit would show up in another.
const GameDesign& embedded() {
    static const GameDesign design = load_embedded().value();
    return design;
}

// One row of a boundary table: a label, an edit that moves a good record onto or just past a
// limit, and the verdict expected from the check afterwards. The edit takes the record by
// reference and may touch several fields when a condition ties them together.
template <class Record>
struct Edge {
    // Printed when the row fails. The assertion sits in a shared loop, so its source position
    // alone would not tell which row broke.
    const char* what;
    std::function<void(Record&)> change;
    bool valid;
};

// Runs one record's boundary table. The check is passed in as a callable because the records do
// not share one signature: CharacterDesign::is_valid takes the expected asset key, while the other
// records checked here take no argument.
template <class Record, class Check>
void expect_edges(const Record& base, std::initializer_list<Edge<Record>> edges, Check check) {
    for (const Edge<Record>& edge : edges) {
        // A fresh copy for each row keeps the edits from adding up. With a shared record, the row
        // "version 2" would make the rows after it invalid too, and the ones that expect true
        // would fail.
        Record record = base;
        edge.change(record);
        // EXPECT rather than ASSERT, so one wrong row is reported and the remaining rows still
        // run.
        EXPECT_EQ(check(record), edge.valid) << edge.what;
    }
}

// Compares whole records, so a value changed in an embedded document has to be changed here as
// well. The boundary tables below also lean on these numbers: an edge such as "grip reach equals
// maximum" sets 5 because the hammer's maximum charge is 5.
TEST(DesignRecords, EmbeddedDocumentsHoldTheirValues) {
    const GameDesign& d = embedded();
    EXPECT_EQ(d.ground_look,
              (GroundLook{1, {0.4f, 3.0f}, 0.0f, {WindDirection::NE, 0.6f, 0.5f, 3.5f, 9.0f}}));
    EXPECT_EQ(d.portal, (PortalDesign{1, "Portal", {0.15f, 0.1f, 1.2f, 0.5f, 3.0f}}));
    EXPECT_EQ(d.eye_beams,
              (MageEyeBeamsDesign{1, "EyeBeams", 1.0f, 2.0f, 4.0f, 2.0f, 10.0f, 0.1f, 10.0f, 10.0f}));
    EXPECT_EQ(d.mage, (MageDesign{2, "mage", {"EyeBeams"}, 0.9f, 0.9f, 0.25f}));
    EXPECT_EQ(
        d.hammer,
        (HammerDesign{1, "hammer", {"HammerStrike"}, 5.0f, 2.0f, 1.15f, 2.0f, 1.0f, 0.8f, 0.5f, 0.05f}));
    EXPECT_EQ(
        d.hammer_strike,
        (HammerStrikeDesign{1,
                            "HammerStrike",
                            20.0f,
                            0.5f,
                            10.0f,
                            {{"head_left", {{"STUNNED", 4.0f}}}, {"head_right", {{"STUNNED", 4.0f}}}}}));
    // The fourth value is the optional weapon key. The hammerer carries "hammer", while zafire and
    // sorcerer hold nullopt, which is a different state from an empty string.
    EXPECT_EQ(d.hammerer, (CharacterDesign{2, "hammerer", {"HammerStrike"}, "hammer"}));
    EXPECT_EQ(d.zafire, (CharacterDesign{2, "zafire", {"Jump", "Fly"}, std::nullopt}));
    EXPECT_EQ(d.sorcerer, (CharacterDesign{2, "sorcerer", {"Blink", "Teleport", "Portal"}, std::nullopt}));
}

// Ties three things together for the eight directions: the enum value, its unit vector and its
// JSON spelling. The first vector component grows towards east and the second towards north, so SE
// is {s, -s}.
TEST(DesignRecords, WindDirectionsAndTheirVectors) {
    // The component of a diagonal unit vector. With s in both places the squared length is 0.5 +
    // 0.5 = 1, the same length as {0, 1} for north, so a diagonal wind is no stronger than a
    // straight one.
    const float s = 0.70710677f;
    const std::pair<WindDirection, WindVector> table[] = {
        {WindDirection::N, {0, 1}},   {WindDirection::NE, {s, s}},  {WindDirection::E, {1, 0}},
        {WindDirection::SE, {s, -s}}, {WindDirection::S, {0, -1}},  {WindDirection::SW, {-s, -s}},
        {WindDirection::W, {-1, 0}},  {WindDirection::NW, {-s, s}},
    };
    for (const auto& [direction, vector] : table) {
        EXPECT_EQ(wind_vector(direction), vector) << spelling_of(direction);
        // Builds the document from spelling_of, so the spelling written out and the spelling read
        // back must agree. Grid and wind are given in array form, where the position decides the
        // field: direction, lean, sway, period, gust.
        const std::string json = R"({"schema_version":1,"grid":[0.4,3],"dirt":0,"wind":[")" +
                                 std::string(spelling_of(direction)) + R"(",0.6,0.5,3.5,9]})";
        // ASSERT, because the next line reads through the result and needs a value there.
        ASSERT_TRUE(GroundLook::from_json(json)) << json;
        EXPECT_EQ(GroundLook::from_json(json)->wind.direction, direction);
    }
    // Pins the literal to the float that the square root gives. The vectors above are compared
    // exactly, so a constant off by one last digit would not do.
    EXPECT_EQ(std::sqrt(0.5f), s);
}

TEST(DesignRecords, ReadingRulesAtTheirEdges) {
    // A template with the direction left open as %s. It carries an extra key in the grid ("x"), in
    // the wind ("note") and at the root ("z"), with nested, string and null values, so skipping
    // has to work at each of these levels and for whole subtrees.
    const char* ground = R"({"schema_version":1,"grid":{"alpha":0.4,"pixels":3,"x":{"y":[1]}},"dirt":0.0,
        "wind":{"direction":%s,"lean":0.6,"sway":0.5,"period_seconds":3.5,"gust_tiles":9.0,"note":"n"},"z":null})";
    // Puts raw JSON in place of the marker; the 2 is the length of "%s". The caller supplies the
    // quotes itself, which lets the same template take a string, an object or a bare number as the
    // direction.
    const auto ground_with = [&](const char* direction) {
        std::string text(ground);
        return text.replace(text.find("%s"), 2, direction);
    };
    auto look = GroundLook::from_json(ground_with(R"("NE")"));
    ASSERT_TRUE(look) << look.error().to_string();
    EXPECT_EQ(*look, embedded().ground_look)
        << "unknown keys at every level are skipped; pixels 3 reads as 3.0";
    // A direction may also be written as an object whose single key is the variant name and whose
    // value is null. This form has to read just as the plain string does.
    ASSERT_TRUE(GroundLook::from_json(ground_with(R"({"NE":null})")));
    // Variant names are matched with their case. The message lists the accepted spellings in order
    // and ends with the path of the field, which makes both part of what is pinned here.
    EXPECT_EQ(
        GroundLook::from_json(ground_with(R"("ne")")).error().to_string(),
        "unknown variant `ne`, expected one of `N`, `NE`, `E`, `SE`, `S`, `SW`, `W`, `NW` at wind.direction");
    EXPECT_EQ(GroundLook::from_json(ground_with("1")).error().to_string(),
              "invalid type: integer `1`, expected enum WindDirection at wind.direction");

    // The read is stored as a callable returning text because the records have different result
    // types, which could not sit side by side in one array. It runs when the loop below calls it.
    struct Case {
        std::function<std::string()> read;
        std::string error;
    };
    // Turns a result of whatever record type into its error text, and a success into an empty
    // string. The cases below expect a text that is not empty, so a document that reads by mistake
    // shows up as a mismatch rather than passing.
    const auto error_of = [](auto result) { return result ? std::string() : result.error().to_string(); };
    const Case cases[] = {
        {[&] {
             // Both the grid and the wind are too short here, and the error names the grid.
             // Reading stops at the first fault it meets in the document.
             return error_of(GroundLook::from_json(R"({"schema_version":1,"grid":[1],"dirt":0,"wind":[]})"));
         },
         "invalid length 1, expected struct GridLook with 2 elements at grid"},
        {[&] {
             return error_of(
                 GroundLook::from_json(R"({"schema_version":1,"grid":[1,2],"dirt":0,"wind":"x"})"));
         },
         "invalid type: string \"x\", expected struct WindLook at wind"},
        {[&] {
             // The values are all of the right type, so the repeated key is the sole fault. The
             // path names the object that holds the duplicate, not the field itself, since the
             // field is already in the message.
             return error_of(PortalDesign::from_json(R"({"schema_version":1,"name_key":"Portal",
                  "suction_look":{"turn_share":1,"end_scale":1,"stretch":0,"shrink_start":0,"across_exponent":1,
                  "stretch":0}})"));
         },
         "duplicate field `stretch` at suction_look"},
        {[&] { return error_of(PortalDesign::from_json(R"([1,"Portal",[1,1,1,1]])")); },
         "invalid length 4, expected struct PortalSuctionLook with 5 elements at [2]"},
        {[&] { return error_of(MageEyeBeamsDesign::from_json(R"([1,"EyeBeams",1,2,4,2,10,0.1,10])")); },
         "invalid length 9, expected struct MageEyeBeamsDesign with 10 elements"},
        {[&] { return error_of(MageDesign::from_json(R"({"schema_version":2})")); },
         "missing field `asset_key`"},
        {[&] { return error_of(HammerDesign::from_json(R"({})")); }, "missing field `schema_version`"},
        {[&] {
             // Array and object forms are mixed to test the path. The outer record is an array, so
             // its component effects appear as [5], and the first entry as [0]; that entry is an
             // object, so from there on the path uses field names.
             return error_of(
                 HammerStrikeDesign::from_json(R"([1,"HammerStrike",20,0.5,10,[{"component_name":"a",
                  "effects":[{"name_key":"STUNNED","duration_seconds":"4"}]}]])"));
         },
         "invalid type: string \"4\", expected f32 at [5][0].effects[0].duration_seconds"},
        {[&] {
             // The same place in the document with arrays throughout, so the path has indices
             // alone: element 5 of the record, entry 0, its element 1 (the effects), effect 0.
             // That effect has three elements where two are expected, and the surplus is refused
             // rather than ignored.
             return error_of(
                 HammerStrikeDesign::from_json(R"([1,"HammerStrike",20,0.5,10,[["a",[["S",1,2]]]]])"));
         },
         "invalid length 3, expected struct EffectDesign with 2 elements at [5][0][1][0]"},
        {[&] { return error_of(HammerStrikeDesign::from_json(R"([1,"HammerStrike",20,0.5,10,[["a"]]])")); },
         "invalid length 1, expected struct ComponentEffectsDesign with 2 elements at [5][0]"},
        {[&] { return error_of(CharacterDesign::from_json(R"([2,"zafire"])")); },
         "invalid length 2, expected struct CharacterDesign with 4 elements"},
        {[&] { return error_of(CharacterDesign::from_json(R"(null)")); },
         "invalid type: null, expected struct CharacterDesign"},
        {[&] {
             return error_of(CharacterDesign::from_json(R"({"schema_version":2,"asset_key":"a",
                  "ability_name_keys":[],"equipped_weapon_asset_key":1})"));
         },
         "invalid type: integer `1`, expected a string at equipped_weapon_asset_key"},
    };
    // Compares the full text, path included, so a change of wording in the reader has to be
    // carried into the table.
    for (const Case& c : cases) EXPECT_EQ(c.read(), c.error);

    // The weapon of a character design is optional: absent, null, or left out of the array form.
    for (const char* json : {R"({"schema_version":2,"asset_key":"zafire","ability_name_keys":["Jump"]})",
                             R"({"schema_version":2,"asset_key":"zafire","ability_name_keys":["Jump"],
                                 "equipped_weapon_asset_key":null})",
                             R"([2,"zafire",["Jump"]])", R"([2,"zafire",["Jump"],null])"}) {
        // The weapon can be left out of the array form because it is the last element: three
        // elements read, while the two in the case above are refused with "invalid length 2".
        auto design = CharacterDesign::from_json(json);
        ASSERT_TRUE(design) << json << ": " << design.error().to_string();
        EXPECT_EQ(*design, (CharacterDesign{2, "zafire", {"Jump"}, std::nullopt})) << json;
        EXPECT_TRUE(design->is_valid("zafire"));
    }
    // An empty string is read as a present value, not turned into nullopt. Reading therefore
    // succeeds, and it is is_valid that refuses the record.
    auto empty_weapon = CharacterDesign::from_json(R"([2,"zafire",["Jump"],""])");
    ASSERT_TRUE(empty_weapon);
    EXPECT_EQ(empty_weapon->equipped_weapon_asset_key, "");
    EXPECT_FALSE(empty_weapon->is_valid("zafire"));
    // Beyond the f32 range a number reads as infinity, which fails every condition.
    auto huge =
        MageDesign::from_json(R"({"schema_version":2,"asset_key":"mage","ability_name_keys":["EyeBeams"],
        "pupil_size_ratio":1e39,"pupil_edge_clearance_ratio":0.9,"laser_width_to_eye_width_ratio":0.25})");
    // The reader does not judge the range: the largest finite f32 is about 3.4e38, so 1e39 becomes
    // infinity and the record still comes back. A caller has to run is_valid before using it.
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->pupil_size_ratio, kInf);
    EXPECT_FALSE(huge->is_valid());
}

TEST(DesignRecords, GroundLookCheck) {
    // Limits are tried on both sides where they matter: pixels at 16 passes and at 16.5 fails,
    // period at 0.5 passes and at 0.4 fails. Negative zero passes for pixels because -0.0f
    // compares equal to 0 and so is not below it.
    expect_edges<GroundLook>(
        embedded().ground_look,
        {
            {"embedded", [](GroundLook&) {}, true},
            {"version 2", [](GroundLook& g) { g.schema_version = 2; }, false},
            {"alpha 0 and dirt 1", [](GroundLook& g) { g.grid.alpha = 0, g.dirt = 1; }, true},
            {"alpha above 1", [](GroundLook& g) { g.grid.alpha = 1.01f; }, false},
            {"pixels 16", [](GroundLook& g) { g.grid.pixels = 16; }, true},
            {"pixels 16.5", [](GroundLook& g) { g.grid.pixels = 16.5f; }, false},
            {"pixels -0", [](GroundLook& g) { g.grid.pixels = -0.0f; }, true},
            {"dirt below 0", [](GroundLook& g) { g.dirt = -0.01f; }, false},
            {"lean 2", [](GroundLook& g) { g.wind.lean = 2; }, true},
            {"lean above 2", [](GroundLook& g) { g.wind.lean = 2.01f; }, false},
            {"sway 1", [](GroundLook& g) { g.wind.sway = 1; }, true},
            {"sway above 1", [](GroundLook& g) { g.wind.sway = 1.01f; }, false},
            {"period 0.5", [](GroundLook& g) { g.wind.period_seconds = 0.5f; }, true},
            {"period 60", [](GroundLook& g) { g.wind.period_seconds = 60; }, true},
            {"period 0.4", [](GroundLook& g) { g.wind.period_seconds = 0.4f; }, false},
            {"gust 200", [](GroundLook& g) { g.wind.gust_tiles = 200; }, true},
            {"gust 0.9", [](GroundLook& g) { g.wind.gust_tiles = 0.9f; }, false},
            {"gust inf", [](GroundLook& g) { g.wind.gust_tiles = kInf; }, false},
        },
        [](const GroundLook& g) { return g.is_valid(); });
}

TEST(DesignRecords, PortalCheck) {
    // The ends of the ranges differ from field to field. Turn share and end scale exclude 0 but
    // include 1; shrink start includes 0 but excludes 1. Stretch has 0 as its lowest value and the
    // exponent has 1. The name key is matched with its case.
    expect_edges<PortalDesign>(
        embedded().portal,
        {
            {"embedded", [](PortalDesign&) {}, true},
            {"version 2", [](PortalDesign& p) { p.schema_version = 2; }, false},
            {"name portal", [](PortalDesign& p) { p.name_key = "portal"; }, false},
            {"stretch 0, turn share 1",
             [](PortalDesign& p) { p.suction_look.stretch = 0, p.suction_look.turn_share = 1; }, true},
            {"turn share 0", [](PortalDesign& p) { p.suction_look.turn_share = 0; }, false},
            {"turn share above 1", [](PortalDesign& p) { p.suction_look.turn_share = 1.01f; }, false},
            {"end scale 1", [](PortalDesign& p) { p.suction_look.end_scale = 1; }, true},
            {"end scale 0", [](PortalDesign& p) { p.suction_look.end_scale = 0; }, false},
            {"stretch inf", [](PortalDesign& p) { p.suction_look.stretch = kInf; }, false},
            {"stretch below 0", [](PortalDesign& p) { p.suction_look.stretch = -0.1f; }, false},
            {"shrink start 0", [](PortalDesign& p) { p.suction_look.shrink_start = 0; }, true},
            {"shrink start 1", [](PortalDesign& p) { p.suction_look.shrink_start = 1; }, false},
            {"exponent 1", [](PortalDesign& p) { p.suction_look.across_exponent = 1; }, true},
            {"exponent 0.9", [](PortalDesign& p) { p.suction_look.across_exponent = 0.9f; }, false},
        },
        [](const PortalDesign& p) { return p.is_valid(); });
}

TEST(DesignRecords, EyeBeamsAndMageChecks) {
    // The three charge times must keep an order: 0 < minimum <= maximum < forced release. From the
    // embedded 1, 2 and 4, a maximum of 1 still passes because it equals the minimum, while a
    // forced release of 2 fails because it equals the maximum.
    expect_edges<MageEyeBeamsDesign>(
        embedded().eye_beams,
        {
            {"embedded", [](MageEyeBeamsDesign&) {}, true},
            {"version 2", [](MageEyeBeamsDesign& e) { e.schema_version = 2; }, false},
            {"other name", [](MageEyeBeamsDesign& e) { e.name_key = "Eyebeams"; }, false},
            {"minimum 0", [](MageEyeBeamsDesign& e) { e.minimum_charge_seconds = 0; }, false},
            {"maximum equals minimum", [](MageEyeBeamsDesign& e) { e.maximum_charge_seconds = 1; }, true},
            {"maximum below minimum", [](MageEyeBeamsDesign& e) { e.maximum_charge_seconds = 0.9f; }, false},
            {"forced release equals maximum", [](MageEyeBeamsDesign& e) { e.forced_release_seconds = 2; },
             false},
            {"forced release inf", [](MageEyeBeamsDesign& e) { e.forced_release_seconds = kInf; }, false},
            {"cooldown 0", [](MageEyeBeamsDesign& e) { e.cooldown_seconds = 0; }, false},
            {"speed inf", [](MageEyeBeamsDesign& e) { e.projectile_speed_meters_per_second = kInf; }, false},
            {"gaze lock 0", [](MageEyeBeamsDesign& e) { e.gaze_lock_seconds_per_charge_second = 0; }, false},
            {"range -1", [](MageEyeBeamsDesign& e) { e.range_meters_per_charge_second = -1; }, false},
            {"damage 0", [](MageEyeBeamsDesign& e) { e.damage_per_charge_second = 0; }, false},
        },
        [](const MageEyeBeamsDesign& e) { return e.is_valid(); });
    // The pupil size ratio is not held to 1, as 5 passes, unlike the clearance and laser ratios,
    // which fail at 1.01. Those two differ at the lower end: a clearance of 0 is accepted, a laser
    // width of 0 is not.
    expect_edges<MageDesign>(
        embedded().mage,
        {
            {"embedded", [](MageDesign&) {}, true},
            {"version 1", [](MageDesign& m) { m.schema_version = 1; }, false},
            {"asset Mage", [](MageDesign& m) { m.asset_key = "Mage"; }, false},
            {"no abilities", [](MageDesign& m) { m.ability_name_keys.clear(); }, false},
            {"empty ability", [](MageDesign& m) { m.ability_name_keys = {""}; }, false},
            {"ability twice",
             [](MageDesign& m) {
                 // Both names are valid by themselves, so the repetition is what has to fail. The
                 // rows before it cover an empty list and an empty name.
                 m.ability_name_keys = {"EyeBeams", "EyeBeams"};
             },
             false},
            {"pupil size 5", [](MageDesign& m) { m.pupil_size_ratio = 5; }, true},
            {"pupil size 0", [](MageDesign& m) { m.pupil_size_ratio = 0; }, false},
            {"clearance 0 and laser 1",
             [](MageDesign& m) { m.pupil_edge_clearance_ratio = 0, m.laser_width_to_eye_width_ratio = 1; },
             true},
            {"clearance above 1", [](MageDesign& m) { m.pupil_edge_clearance_ratio = 1.01f; }, false},
            {"laser above 1", [](MageDesign& m) { m.laser_width_to_eye_width_ratio = 1.01f; }, false},
            {"laser 0", [](MageDesign& m) { m.laser_width_to_eye_width_ratio = 0; }, false},
        },
        [](const MageDesign& m) { return m.is_valid(); });
}

TEST(DesignRecords, HammerAndStrikeChecks) {
    // Two orders are pinned: 0 < grip reach < maximum charge, and 0 < scale at full charge <=
    // scale at full reach <= 1. With a full reach of 0.8, a full charge of 0.8 passes and 0.81
    // fails. Ability keys must be distinct but are not tied to the hammer, since EyeBeams passes.
    expect_edges<HammerDesign>(
        embedded().hammer,
        {
            {"embedded", [](HammerDesign&) {}, true},
            {"version 2", [](HammerDesign& h) { h.schema_version = 2; }, false},
            {"asset sword", [](HammerDesign& h) { h.asset_key = "sword"; }, false},
            {"ability twice", [](HammerDesign& h) { h.ability_name_keys.push_back("HammerStrike"); }, false},
            {"other abilities pass", [](HammerDesign& h) { h.ability_name_keys = {"EyeBeams"}; }, true},
            {"maximum charge 0", [](HammerDesign& h) { h.maximum_charge_seconds = 0; }, false},
            {"grip reach equals maximum", [](HammerDesign& h) { h.grip_reach_seconds = 5; }, false},
            {"grip reach 0", [](HammerDesign& h) { h.grip_reach_seconds = 0; }, false},
            {"swing 0", [](HammerDesign& h) { h.swing_seconds = 0; }, false},
            {"embedded inf", [](HammerDesign& h) { h.embedded_seconds = kInf; }, false},
            {"recovery -1", [](HammerDesign& h) { h.recovery_seconds = -1; }, false},
            {"full reach 1", [](HammerDesign& h) { h.scale_at_full_reach = 1; }, true},
            {"full reach above 1", [](HammerDesign& h) { h.scale_at_full_reach = 1.01f; }, false},
            {"full charge equals full reach", [](HammerDesign& h) { h.scale_at_full_charge = 0.8f; }, true},
            {"full charge above full reach", [](HammerDesign& h) { h.scale_at_full_charge = 0.81f; }, false},
            {"full charge 0", [](HammerDesign& h) { h.scale_at_full_charge = 0; }, false},
            {"inward pull 0", [](HammerDesign& h) { h.maximum_inward_pull_ratio = 0; }, true},
            {"inward pull above 1", [](HammerDesign& h) { h.maximum_inward_pull_ratio = 1.01f; }, false},
        },
        [](const HammerDesign& h) { return h.is_valid(); });
    // Component effects may be missing altogether, and an entry may have no effects. Names must be
    // filled in and distinct at their own level: a component once per strike, an effect once per
    // entry. STUNNED under both heads is therefore fine, as the embedded record shows.
    expect_edges<HammerStrikeDesign>(
        embedded().hammer_strike,
        {
            {"embedded", [](HammerStrikeDesign&) {}, true},
            {"version 2", [](HammerStrikeDesign& s) { s.schema_version = 2; }, false},
            {"other name", [](HammerStrikeDesign& s) { s.name_key = "Strike"; }, false},
            {"base damage 0", [](HammerStrikeDesign& s) { s.base_damage = 0; }, false},
            {"charge step inf", [](HammerStrikeDesign& s) { s.charge_step_seconds = kInf; }, false},
            {"percent per step 0", [](HammerStrikeDesign& s) { s.charge_damage_percent_per_step = 0; }, true},
            {"percent per step below 0", [](HammerStrikeDesign& s) { s.charge_damage_percent_per_step = -1; },
             false},
            {"no component effects", [](HammerStrikeDesign& s) { s.component_effects.clear(); }, true},
            {"entry without effects", [](HammerStrikeDesign& s) { s.component_effects[0].effects.clear(); },
             true},
            {"STUNNED twice in one entry",
             [](HammerStrikeDesign& s) {
                 // The added effect lasts 1 second where the existing one lasts 4, so the two
                 // differ as records. The refusal shows that the name key alone decides what
                 // counts as a duplicate.
                 s.component_effects[0].effects.push_back({"STUNNED", 1});
             },
             false},
            {"empty component name",
             [](HammerStrikeDesign& s) { s.component_effects[1].component_name = ""; }, false},
            {"component named twice",
             [](HammerStrikeDesign& s) { s.component_effects[1].component_name = "head_left"; }, false},
            {"empty effect name",
             [](HammerStrikeDesign& s) { s.component_effects[0].effects[0].name_key = ""; }, false},
            {"effect duration 0",
             [](HammerStrikeDesign& s) { s.component_effects[0].effects[0].duration_seconds = 0; }, false},
        },
        [](const HammerStrikeDesign& s) { return s.is_valid(); });
}

TEST(DesignRecords, CharacterCheckAndUniqueNames) {
    // The expected key is an argument because several characters share this record type. The same
    // record passes for "zafire" and fails for "sorcerer", and case matters.
    const CharacterDesign zafire = embedded().zafire;
    EXPECT_TRUE(zafire.is_valid("zafire"));
    EXPECT_FALSE(zafire.is_valid("Zafire"));
    EXPECT_FALSE(zafire.is_valid("sorcerer"));
    // The weapon key is checked for being empty but not looked up: "sword" passes, although no
    // such weapon is among the embedded records. An absent weapon also passes, as the unedited
    // record has none.
    expect_edges<CharacterDesign>(
        zafire,
        {
            {"version 1", [](CharacterDesign& c) { c.schema_version = 1; }, false},
            {"asset Zafire", [](CharacterDesign& c) { c.asset_key = "Zafire"; }, false},
            {"no abilities", [](CharacterDesign& c) { c.ability_name_keys.clear(); }, false},
            {"Jump twice",
             [](CharacterDesign& c) {
                 c.ability_name_keys = {"Jump", "Jump"};
             },
             false},
            {"empty ability", [](CharacterDesign& c) { c.ability_name_keys.push_back(""); }, false},
            {"any weapon key", [](CharacterDesign& c) { c.equipped_weapon_asset_key = "sword"; }, true},
            {"empty weapon key", [](CharacterDesign& c) { c.equipped_weapon_asset_key = ""; }, false},
        },
        [](const CharacterDesign& c) { return c.is_valid("zafire"); });

    // An empty list counts as unique, names that differ in case are distinct, and the empty string
    // is treated as a name like the others. The last list has its duplicates apart, so comparing
    // neighbours without sorting would not find them.
    EXPECT_TRUE(unique_names(std::vector<std::string>{}));
    EXPECT_TRUE(unique_names(std::vector<std::string>{"a", "A", ""}));
    EXPECT_FALSE(unique_names(std::vector<std::string>{"", "b", ""}));
}

}  // namespace
