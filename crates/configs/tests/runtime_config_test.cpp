// The runtime configuration: the embedded text and its values, reading rules and derived durations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "zandrel_configs/runtime_config.hpp"

namespace {

using namespace std::chrono_literals;
using zandrel_configs::NetworkConfig;
using zandrel_configs::parse;
using zandrel_configs::SimulationConfig;

// Compared byte for byte with the library's text, so a change to either must be made in both. The
// cases below also search it for exact lines, such as "view_preset = 3", and those must change
// with it.
constexpr std::string_view kEmbedded =
    "[simulation]\n"
    "ticks_per_second = 60\n"
    "world_separation_meters_per_second = 3.0\n"
    "\n"
    "[network]\n"
    "snapshot_send_hz = 30\n"
    "remote_interpolation_ratio = 2.0\n"
    "\n"
    "[camera]\n"
    "view_preset = 3\n"
    "view_width_tiles = 21\n"
    "view_height_tiles = 13\n";

// The embedded text with one line replaced (or removed when `with` is empty).
std::string embedded_with(std::string_view line, std::string_view with) {
    std::string text(kEmbedded);
    // The line must occur in the text: on a miss, find gives npos and the replace below throws
    // std::out_of_range. Only the first match is changed.
    const std::size_t at = text.find(line);
    // The extra 1 takes in the line's own newline, so a removal leaves no blank line behind and a
    // replacement puts the newline back. A `line` holding several lines joined by newlines works
    // too, which is how the whole camera table is cut.
    text.replace(at, line.size() + 1, with.empty() ? std::string() : std::string(with) + "\n");
    return text;
}

TEST(RuntimeConfig, EmbeddedTextIsTheDocumentAndReadsItsValues) {
    // The 213 bytes count every newline, including the last. A wrong length ends the test here,
    // before the texts and values are compared.
    ASSERT_EQ(kEmbedded.size(), 213u);
    EXPECT_EQ(zandrel_configs::embedded_text(), kEmbedded);

    auto config = zandrel_configs::load_embedded();
    ASSERT_TRUE(config) << config.error().to_string();
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(config->simulation, (SimulationConfig{60, 3.0f}));
    EXPECT_EQ(config->network, (NetworkConfig{30, 2.0f}));
    EXPECT_EQ(config->camera, (zandrel_configs::CameraConfig{3, 21, 13}));
}

TEST(RuntimeConfig, ReadingRules) {
    struct Case {
        std::string text;
        std::string error;  // part of the error text; "" when the text reads like the embedded one
    };
    const Case cases[] = {
        {embedded_with("[camera]\nview_preset = 3\nview_width_tiles = 21\nview_height_tiles = 13", ""),
         "missing field `camera`"},
        {embedded_with("view_height_tiles = 13", ""), "missing field `view_height_tiles` at camera"},
        {embedded_with("ticks_per_second = 60", "ticks_per_second = 60.0"),
         "invalid type: floating point `60.0`, expected u32 at simulation.ticks_per_second (line 2, column "
         "20)\n"
         " 2 | ticks_per_second = 60.0\n"
         "   |                    ^"},
        {embedded_with("ticks_per_second = 60", "ticks_per_second = -1"),
         "invalid value: integer `-1`, expected u32 at simulation.ticks_per_second"},
        {embedded_with("ticks_per_second = 60", "ticks_per_second = 4294967296"), "expected u32"},
        {embedded_with("remote_interpolation_ratio = 2.0", "remote_interpolation_ratio = true"),
         "invalid type: boolean `true`, expected f32 at network.remote_interpolation_ratio"},
        {"network = 5\n" + embedded_with("[network]", "[other]"),
         "invalid type: integer `5`, expected struct NetworkConfig"},
        {"Ticks_Per_Second = 60\n" + embedded_with("ticks_per_second = 60", "TICKS_PER_SECOND = 60"),
         "missing field `ticks_per_second` at simulation"},
        {"[simulation\n", "line 1"},
        // Unknown keys and tables are ignored; an integer is accepted for an f32.
        {embedded_with("snapshot_send_hz = 30", "snapshot_send_hz = 30\nextra = 'x'") + "[extra]\na = [1]\n",
         ""},
        {embedded_with("world_separation_meters_per_second = 3.0", "world_separation_meters_per_second = 3"),
         ""},
    };
    const auto embedded = zandrel_configs::load_embedded().value();
    for (const Case& c : cases) {
        auto config = parse(c.text);
        // An empty string is found in any text, so accepted cases need this branch of their own
        // rather than the search below.
        if (c.error.empty()) {
            ASSERT_TRUE(config) << c.text << config.error().to_string();
            // Comparing the whole configuration shows that ignored keys leave no trace and that
            // the integer 3 reads as the same value as 3.0.
            EXPECT_EQ(config.value(), embedded) << c.text;
        } else {
            ASSERT_FALSE(config) << c.text;
            EXPECT_NE(config.error().to_string().find(c.error), std::string::npos)
                << c.text << "\ngave: " << config.error().to_string();
            EXPECT_EQ(config.error().source, c.text) << "the error keeps the source text";
        }
    }
}

TEST(RuntimeConfig, TickDurationAndSnapshotInterval) {
    // 1/1024 s is exactly 976562.5 ns (a tie, to the even count); 1/2e9 s as a double lies just
    // above half a nanosecond, so it rounds up.
    const std::pair<std::uint32_t, std::optional<std::chrono::nanoseconds>> ticks[] = {
        {0, std::nullopt}, {60, 16'666'667ns}, {30, 33'333'333ns},    {1, 1s},           {3, 333'333'333ns},
        {1024, 976'562ns}, {2048, 488'281ns},  {2'000'000'000u, 1ns}, {UINT32_MAX, 0ns},
    };
    // Rate 0 has no duration, while UINT32_MAX has one of zero: about 0.23 ns, rounded down.
    for (const auto& [rate, duration] : ticks)
        EXPECT_EQ((SimulationConfig{rate, 0.0f}.tick_duration()), duration) << rate << " ticks per second";

    struct Case {
        std::uint32_t snapshot_hz, tick_rate;
        std::optional<std::chrono::nanoseconds> interval;
    };
    // An interval exists only when both rates are above zero and the tick rate is a whole multiple
    // of the snapshot rate. 30 Hz at 60 ticks sends every second tick; 45 does not divide 60, and
    // 120 is faster than the ticks. The 33'333'333 ns is one second over 30 rounded once, not
    // twice the rounded tick, which would give 33'333'334.
    for (const Case& c : {Case{30, 60, 33'333'333ns}, Case{60, 60, 16'666'667ns}, Case{45, 60, std::nullopt},
                          Case{120, 60, std::nullopt}, Case{0, 60, std::nullopt}, Case{0, 0, std::nullopt},
                          Case{30, 0, std::nullopt}, Case{1, 1, 1s}})
        EXPECT_EQ((NetworkConfig{c.snapshot_hz, 0.0f}.snapshot_interval_for(c.tick_rate)), c.interval)
            << c.snapshot_hz << " Hz at " << c.tick_rate;
}

TEST(RuntimeConfig, LoadFileReportsTheSystemErrorOrTheTomlError) {
    auto missing = zandrel_configs::load_file("/nonexistent/quillmere/runtime.toml");
    ASSERT_FALSE(missing);
    // Checked first because std::get throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<engine::reader::FileError>(missing.error().cause));
    EXPECT_EQ(std::get<engine::reader::FileError>(missing.error().cause).code,
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.error().to_string(),
              "/nonexistent/quillmere/runtime.toml: No such file or directory (os error 2)");
    // This path exists but its data never ends, so reading it to the end would not finish; it has
    // to be refused by its file type.
    auto device = zandrel_configs::load_file("/dev/zero");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().to_string(), "/dev/zero: not a regular file");

    const auto path = std::filesystem::temp_directory_path() / "quillmere_runtime_config_test.toml";
    const std::string broken = embedded_with("view_preset = 3", "view_preset = 'three'");
    for (const std::string& text : {std::string(kEmbedded), broken}) {
        // Binary mode writes the newlines unchanged, so the source kept in the error can equal
        // `broken` exactly. It also empties the file, so the second text fully replaces the first.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        // Closing flushes the buffered bytes, which must reach the file before load_file opens it.
        std::fclose(file);
        auto config = zandrel_configs::load_file(path);
        if (text == broken) {
            ASSERT_FALSE(config);
            ASSERT_TRUE(std::holds_alternative<engine::reader::SourceError>(config.error().cause));
            EXPECT_EQ(std::get<engine::reader::SourceError>(config.error().cause).source, broken);
            EXPECT_NE(config.error().to_string().find("camera.view_preset"), std::string::npos);
        } else {
            ASSERT_TRUE(config) << config.error().to_string();
            EXPECT_EQ(config.value(), zandrel_configs::load_embedded().value());
        }
    }
    std::filesystem::remove(path);
}

}  // namespace
