// The tuning document: embedded values, the TOML reading rules (table forms, arrays, extra keys,
// integers for f32) and every table's conditions at their boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "zandrel_design/tuning.hpp"

namespace {

using namespace zandrel_design;

// Returns a new string on each call, so the helpers and tests can edit or extend their copy
// without affecting the embedded document or one another.
std::string embedded_text() { return std::string(zandrel_embedded_text()); }

// The embedded text with its first occurrence of `line` replaced (the whole line, or removed when
// `with` is empty).
std::string with_line(std::string_view line, std::string_view with) {
    // The search text includes the value, which keeps similar keys apart: "light_density_factor =
    // 0.5" is not found inside "very_light_density_factor = 0.25", though the key alone would be.
    std::string text = embedded_text();
    const std::size_t at = text.find(line);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns a string. A failure here means the embedded document changed and the
    // test's line has to follow.
    EXPECT_NE(at, std::string::npos) << line;
    const std::size_t end = text.find('\n', at);
    // The count of end + 1 - at takes the old line's newline along. A replacement gets its own
    // newline back, and an empty one leaves no blank line behind, which matters because with_table
    // treats a blank line as the end of a table.
    text.replace(at, end + 1 - at, with.empty() ? std::string() : std::string(with) + "\n");
    return text;
}

// The embedded text without one whole table (header to the next blank line) and with `with` put in
// front, where root keys must stand in TOML.
std::string with_table(std::string_view name, std::string_view with) {
    std::string text = embedded_text();
    // The brackets and the newline are part of the search, so the name is matched as a whole
    // header and not as part of a key, a comment or a dotted table name.
    const std::size_t at = text.find("[" + std::string(name) + "]\n");
    EXPECT_NE(at, std::string::npos) << name;
    std::size_t end = text.find("\n\n", at);
    // Past the first of the two newlines, so the blank line itself stays in the text. The last
    // table may have no blank line after it, and then it runs to the end.
    end = end == std::string::npos ? text.size() : end + 1;
    text.erase(at, end - at);
    // In TOML a key after a header belongs to that table. Appended at the end, "speed = [...]"
    // would become a key of the last table instead of a root key.
    return std::string(with) + text;
}

TEST(TuningDocument, EmbeddedDocumentReadsWithItsValues) {
    auto design = load_zandrel_embedded();
    ASSERT_TRUE(design) << design.error().text();
    EXPECT_EQ(design->speed, (SpeedConfig{3.0f, 5.5f, 1.0f}));
    EXPECT_EQ(design->mass, (MassConfig{0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 0.25f, false}));
    EXPECT_EQ(design->locomotion,
              (LocomotionConfig{100.0f, 2.5f, 1.5f, 8.0f, 17.0f, 2.0f, 1.0f, 0.337f, 2.0f, 5.0f}));
    EXPECT_EQ(design->health, (HealthConfig{4.0f, 144.0f, 1440.0f, 8.0f, 80.0f, 40.0f, 4.0f}));
    // The table of rates per character is left out of the embedded document and reads as an empty
    // map, so this one field needs no entry, in contrast to those whose absence is an error below.
    EXPECT_EQ(design->weapon_aim.default_degrees_per_second, 60.0f);
    EXPECT_TRUE(design->weapon_aim.character_degrees_per_second.empty());
    EXPECT_EQ(design->eyes, (EyesConfig{0.26f, 0.35f}));
}

// Each case alters the embedded text and states either that it still reads to the same design or
// which error it gives. The cases that read keep the same numbers in another form, such as an
// array, an inline table or an integer.
TEST(TuningDocument, ReadingRules) {
    const ZandrelDesign embedded = load_zandrel_embedded().value();
    struct Case {
        std::string text;
        std::string error;  // "" when it reads like the embedded document
    };
    // A table in array form may be longer than its struct, and the surplus is ignored, but it may
    // not be shorter. The exception is weapon_aim, where [60.0] reads because its second element
    // is the optional map. The JSON records are stricter and refuse surplus elements.
    const Case cases[] = {
        {with_line("default_max_stamina = 100.0", "default_max_stamina = 100"), ""},
        {with_line("subzandrel_rogue_tiles_per_second = 5.5",
                   "subzandrel_rogue_tiles_per_second = 5.5\nx = [{}]"),
         ""},
        {embedded_text() + "[extra]\nspeed = 'not this one'\n", ""},
        {with_table("speed", "speed = [3.0, 5.5, 1]\n"), ""},
        {with_table("speed", "speed = [3.0, 5.5, 1.0, 'ignored']\n"), ""},
        {with_table("eyes", "eyes = { hammerer_collision_radius_ratio = 0.35, pupil_area_ratio = 0.26 }\n"),
         ""},
        {with_table("weapon_aim", "weapon_aim = [60.0]\n"), ""},
        {with_table("speed", "speed = [3.0, 5.5]\n"),
         "cannot parse Zandrel design: invalid length 2, expected struct SpeedConfig with 3 elements at "
         "speed"},
        {with_table("mass", "mass = [0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 0.25]\n"),
         "cannot parse Zandrel design: invalid length 7, expected struct MassConfig with 8 elements at mass"},
        {with_table("locomotion", "locomotion = []\n"), "expected struct LocomotionConfig with 10 elements"},
        {with_table("health", "health = [4.0]\n"), "expected struct HealthConfig with 7 elements"},
        {with_table("weapon_aim", "weapon_aim = []\n"), "expected struct WeaponAimConfig with 2 elements"},
        {with_table("eyes", "eyes = [0.26]\n"), "expected struct EyesConfig with 2 elements"},
        {with_table("eyes", "eyes = 0.26\n"),
         "cannot parse Zandrel design: invalid type: floating point `0.26`, expected struct EyesConfig at "
         "eyes"},
        {with_table("eyes", ""), "cannot parse Zandrel design: missing field `eyes`"},
        {with_line("revival_seconds = 8.0", ""),
         "cannot parse Zandrel design: missing field `revival_seconds` at health"},
        {with_line("include_equipped_weapon_mass = false", "include_equipped_weapon_mass = 0"),
         "cannot parse Zandrel design: invalid type: integer `0`, expected a boolean at "
         "mass.include_equipped_weapon_mass"},
        {with_line("dash_cost_percent = 17.0", "dash_cost_percent = '17'"),
         "invalid type: string \"17\", expected f32 at locomotion.dash_cost_percent"},
        {with_line("dash_cost_percent = 17.0", "dash_cost_percent = 1979-05-27"),
         "expected f32 at locomotion.dash_cost_percent"},
        {with_line("dash_cost_percent = 17.0", "dash_cost_percent = 17.0\ndash_cost_percent = 17.0"),
         "cannot parse Zandrel design: "},
        {with_line("default_degrees_per_second = 60.0",
                   "default_degrees_per_second = 60.0\n"
                   "character_degrees_per_second = 5"),
         "invalid type: integer `5`, expected a map at weapon_aim.character_degrees_per_second"},
        {"[speed\n", "cannot parse Zandrel design: "},
    };
    for (const Case& c : cases) {
        auto design = parse_zandrel_design(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(design) << c.text << "\n" << design.error().text();
            // Reading without an error is not enough: comparing with the embedded design catches a
            // value that was dropped or put into the wrong field.
            EXPECT_EQ(*design, embedded) << c.text;
        } else {
            ASSERT_FALSE(design) << c.text;
            // A substring search, so a case can pin just the part that matters. For a repeated key
            // or a broken header it gives the prefix alone and leaves the TOML parser's own
            // wording open.
            EXPECT_NE(design.error().text().find(c.error), std::string::npos)
                << c.text << "\ngave: " << design.error().text();
        }
    }
}

TEST(TuningDocument, PerCharacterTurnRates) {
    // The new key goes right after the default rate, which keeps it inside the weapon_aim table.
    // The integer 30 reads as 30.0f, and "nobody" is accepted, so names are not checked against
    // the known characters.
    auto design =
        parse_zandrel_design(with_line("default_degrees_per_second = 60.0",
                                       "default_degrees_per_second = 60.0\n"
                                       "character_degrees_per_second = { hammerer = 30, nobody = 90.5 }"));
    ASSERT_TRUE(design) << design.error().text();
    EXPECT_EQ(design->weapon_aim.character_degrees_per_second,
              (std::map<std::string, float, std::less<>>{{"hammerer", 30.0f}, {"nobody", 90.5f}}));

    // The same map written as a table of its own. It can be appended to the embedded text because
    // the key is not defined there; TOML refuses a second definition.
    auto sub_table =
        parse_zandrel_design(embedded_text() + "\n[weapon_aim.character_degrees_per_second]\nmage = 45.0\n");
    ASSERT_TRUE(sub_table) << sub_table.error().text();
    EXPECT_EQ(sub_table->weapon_aim.character_degrees_per_second.at("mage"), 45.0f);

    // These are valid TOML, since inf and nan are float literals and '' is a legal key. They have
    // to pass the reader and then fail the check, which wants a name that is not empty and a
    // finite rate above 0.
    for (const char* entry : {"'' = 30.0", "mage = 0", "mage = -1.0", "mage = inf", "mage = nan"}) {
        auto bad = parse_zandrel_design(embedded_text() + "\n[weapon_aim.character_degrees_per_second]\n" +
                                        entry + "\n");
        ASSERT_FALSE(bad) << entry;
        // The exact text, without the "cannot parse" prefix, proves that the refusal came from the
        // conditions and not from reading.
        EXPECT_EQ(bad.error().text(), "Zandrel design is invalid") << entry;
    }
}

TEST(TuningDocument, ConditionsAtTheirBoundaries) {
    // One line changed in an otherwise valid document, so the verdict depends on that value alone.
    // Limits that compare two fields are reached by moving one of them and leaving the other as
    // embedded.
    struct Case {
        std::string_view line;  // the embedded line to replace
        std::string_view with;
        bool valid;
    };
    // Some limits are other fields: the rogue speed passes at 3.0, equal to the hammerer's, and
    // fails at 2.99; the maximum death rate passes at 144.0, equal to the initial rate, and fails
    // at 143.9. Negative zero follows the rule for zero, so it passes for a density factor and
    // fails for subworld04_factor. A value of 1e39 overflows f32 to infinity and is refused.
    const Case cases[] = {
        {"subzandrel_rogue_tiles_per_second = 5.5", "subzandrel_rogue_tiles_per_second = 3.0", true},
        {"subzandrel_rogue_tiles_per_second = 5.5", "subzandrel_rogue_tiles_per_second = 2.99", false},
        {"subzandrel_hammerer_tiles_per_second = 3.0", "subzandrel_hammerer_tiles_per_second = 0.0", false},
        {"subworld04_factor = 1.0", "subworld04_factor = -0.0", false},
        {"medium_density_factor = 1.0", "medium_density_factor = 0.0", false},
        {"weightless_density_factor = 0.0", "weightless_density_factor = 0", true},
        {"very_heavy_density_factor = 4.0", "very_heavy_density_factor = -0.0", true},
        {"heavy_density_factor = 2.0", "heavy_density_factor = -0.5", false},
        {"speed_mass_exponent = 0.25", "speed_mass_exponent = 0.0", false},
        {"light_density_factor = 0.5", "light_density_factor = 1e39", false},
        {"run_speed_multiplier = 1.5", "run_speed_multiplier = 1.0", true},
        {"run_speed_multiplier = 1.5", "run_speed_multiplier = 0.99", false},
        {"dash_speed_multiplier = 2.0", "dash_speed_multiplier = 0.5", true},
        {"dash_invulnerability_seconds = 0.337", "dash_invulnerability_seconds = 1.0", true},
        {"dash_invulnerability_seconds = 0.337", "dash_invulnerability_seconds = 1.01", false},
        {"dash_cost_percent = 17.0", "dash_cost_percent = 0.0", true},
        {"dash_cost_percent = 17.0", "dash_cost_percent = 100.0", true},
        {"dash_cost_percent = 17.0", "dash_cost_percent = 100.5", false},
        {"knockdown_damage_percent_max_hp = 5.0", "knockdown_damage_percent_max_hp = 100", true},
        {"knockdown_damage_percent_max_hp = 5.0", "knockdown_damage_percent_max_hp = 100.5", false},
        {"stamina_regeneration_percent_per_second = 2.5", "stamina_regeneration_percent_per_second = nan",
         false},
        {"default_max_stamina = 100.0", "default_max_stamina = inf", false},
        {"run_drain_per_second = 8.0", "run_drain_per_second = -inf", false},
        {"death_confirmation_max_degrees_per_second = 1440.0",
         "death_confirmation_max_degrees_per_second = 144.0", true},
        {"death_confirmation_max_degrees_per_second = 1440.0",
         "death_confirmation_max_degrees_per_second = 143.9", false},
        {"death_confirmation_initial_degrees_per_second = 144.0",
         "death_confirmation_initial_degrees_per_second = 0", true},
        {"death_confirmation_seconds = 4.0", "death_confirmation_seconds = 0.0", false},
        {"revival_health_percent = 80.0", "revival_health_percent = 0.0", true},
        {"revival_health_percent = 80.0", "revival_health_percent = 100.0", true},
        {"revival_health_percent = 80.0", "revival_health_percent = 100.5", false},
        {"respawn_health_percent = 40.0", "respawn_health_percent = 100.5", false},
        {"spawn_respawn_radius_meters = 4.0", "spawn_respawn_radius_meters = 0.0", true},
        {"spawn_respawn_radius_meters = 4.0", "spawn_respawn_radius_meters = -0.1", false},
        {"revival_seconds = 8.0", "revival_seconds = 1e39", false},
        {"default_degrees_per_second = 60.0", "default_degrees_per_second = 0.0", false},
        {"pupil_area_ratio = 0.26", "pupil_area_ratio = 1.0", false},
        {"pupil_area_ratio = 0.26", "pupil_area_ratio = 0.0", false},
        {"hammerer_collision_radius_ratio = 0.35", "hammerer_collision_radius_ratio = 1.0", true},
        {"hammerer_collision_radius_ratio = 0.35", "hammerer_collision_radius_ratio = 0", false},
    };
    for (const Case& c : cases) {
        auto design = parse_zandrel_design(with_line(c.line, c.with));
        if (c.valid) {
            // The error is streamed only when the expectation fails, as gtest skips the message
            // otherwise, so it is not asked for while a design is present.
            EXPECT_TRUE(design) << c.with << ": " << design.error().text();
        } else {
            ASSERT_FALSE(design) << c.with;
            EXPECT_EQ(design.error().text(), "Zandrel design is invalid") << c.with;
        }
    }
}

// Calls the checks on single tables, without a document around them. This reaches values directly
// as floats and shows that a table can be judged by itself.
TEST(TuningDocument, TableChecksStandAlone) {
    const ZandrelDesign embedded = load_zandrel_embedded().value();
    EXPECT_TRUE(embedded.mass.is_valid() && embedded.locomotion.is_valid() && embedded.health.is_valid() &&
                embedded.weapon_aim.is_valid());
    MassConfig mass = embedded.mass;
    // Comparisons with NaN are false, so a check has to be written so that a false comparison
    // refuses the value. Testing for "below 0" would let it through.
    mass.very_light_density_factor = std::nanf("");
    EXPECT_FALSE(mass.is_valid());
    LocomotionConfig locomotion = embedded.locomotion;
    // Negative zero equals 0, which makes this the lower end of the range: a dash without
    // invulnerability is allowed.
    locomotion.dash_invulnerability_seconds = -0.0f;
    EXPECT_TRUE(locomotion.is_valid());
    HealthConfig health = embedded.health;
    // Both rates are set to -1 so that the maximum is still not below the initial rate. The order
    // holds, which leaves the negative sign as the reason for the refusal.
    health.death_confirmation_initial_degrees_per_second = -1.0f;
    health.death_confirmation_max_degrees_per_second = -1.0f;
    EXPECT_FALSE(health.is_valid());
    WeaponAimConfig aim = embedded.weapon_aim;
    // Far below a useful rate but above 0, so it passes: the lower limit is zero itself, with no
    // smallest step.
    aim.character_degrees_per_second["x"] = 1e-30f;
    EXPECT_TRUE(aim.is_valid());
}

TEST(TuningDocument, LoadFileKeepsTheSystemError) {
    auto missing = load_zandrel_file("/nonexistent/quillmere/zandrel.toml");
    ASSERT_FALSE(missing);
    // The cause is a variant of a file error and a design error. Checking which one it holds
    // matters because the caller can then tell a file that could not be opened from one with bad
    // contents.
    ASSERT_TRUE(std::holds_alternative<engine::reader::FileError>(missing.error().cause));
    EXPECT_EQ(missing.error().to_string(),
              "/nonexistent/quillmere/zandrel.toml: No such file or directory (os error 2)");
    // A device never ends: it is refused by kind, not read.
    auto device = load_zandrel_file("/dev/zero");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().to_string(), "/dev/zero: not a regular file");

    const auto path = std::filesystem::temp_directory_path() / "quillmere_tuning_test.toml";
    // Reads without trouble but breaks the limit of 100 percent, so the loop covers both outcomes
    // of a file that can be opened.
    const std::string invalid = with_line("dash_cost_percent = 17.0", "dash_cost_percent = 101.0");
    for (const std::string& text : {embedded_text(), invalid}) {
        // Mode "wb" empties an existing file, so the second text fully replaces the first, and the
        // bytes are written as they are.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        // Closing flushes the buffered text to the file; loading before this could see it empty or
        // cut short.
        std::fclose(file);
        auto design = load_zandrel_file(path);
        if (text == invalid) {
            ASSERT_FALSE(design);
            // Compares the whole variant, so both the kind of cause and its message must match. A
            // file error would fail here whatever its text.
            EXPECT_EQ(design.error().cause, (std::variant<engine::reader::FileError, DesignError>(
                                                DesignError("Zandrel design is invalid"))));
        } else {
            EXPECT_TRUE(design) << design.error().to_string();
        }
    }
    std::filesystem::remove(path);
}

}  // namespace
