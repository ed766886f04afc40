// The start-up's steps: where the client id comes from, the network profile, each configuration value
// failing at its own step, which of two failures is reported, and the printed line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "startup_fixture.hpp"
#include "zandrel_client/hammer/hammer_presentation.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace {

using namespace startup_test;
using zandrel_client::startup::client_id_from;
using zandrel_client::startup::error_line;
using zandrel_client::startup::StartupError;

// Gives the built-in configuration with one line rewritten, from the first "key =" up to its line
// break, so anything else on that line goes too. The value is raw TOML, so a string must bring its
// own quotes. The line count stays the same, which the test for error positions relies on. A key
// that is not found fails the expectation, and replace then throws because its position lies past
// the end.
std::string with(std::string_view key, std::string_view value) {
    std::string text(zandrel_configs::embedded_text());
    const auto at = text.find(std::string(key) + " =");
    EXPECT_NE(at, std::string::npos) << key;
    const auto end = text.find('\n', at);
    return text.replace(at, end == std::string::npos ? std::string::npos : end - at,
                        std::string(key) + " = " + std::string(value));
}

// An argument starting with two dashes is not taken as the id, nor is the value that follows a
// separate --server. A single dash does not make an option: "-12" is read as a number and refused.
TEST(Startup, ClientIdComesFromItsPositionOrTheProcessId) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // the id, or the diagnostic
    };
    // The long number ending in x is already too large before the x is reached, yet the bad digit
    // is what gets reported. 18446744073709551615 is the largest 64-bit value and passes; one more
    // overflows. Zero is refused after parsing, so "+000" gets the same message as "0".
    const std::vector<Case> cases{
        {{}, "4242"},
        {{"--server", "h:5000", "7"}, "7"},
        {{"--server=h:5000", "7"}, "7"},
        {{"7", "--server", "h:5000"}, "7"},
        {{"--verbose"}, "4242"},
        {{"--"}, "4242"},
        {{"--server"}, "4242"},
        {{"+12"}, "12"},
        {{"18446744073709551615"}, "18446744073709551615"},
        {{"-12"}, "ParseIntError(InvalidDigit)"},
        {{"+"}, "ParseIntError(InvalidDigit)"},
        {{"-"}, "ParseIntError(InvalidDigit)"},
        {{" 7"}, "ParseIntError(InvalidDigit)"},
        {{"99999999999999999999x"}, "ParseIntError(InvalidDigit)"},
        {{""}, "ParseIntError(Empty)"},
        {{"18446744073709551616"}, "ParseIntError(PosOverflow)"},
        {{"0"}, "InvalidInput(\"client id must be greater than zero\")"},
        {{"+000"}, "InvalidInput(\"client id must be greater than zero\")"},
    };
    for (const Case& c : cases) {
        // Argument 0 is the program's name, so it has to stand in front or the first real argument
        // would be skipped.
        std::vector<std::string> arguments{"zandrel_client"};
        arguments.insert(arguments.end(), c.args.begin(), c.args.end());
        const auto id = client_id_from(arguments, kPid);
        EXPECT_EQ(id ? std::to_string(*id) : id.error().diagnostic, c.expected)
            << ::testing::PrintToString(c.args);
    }
    // The whole start-up takes the same id.
    const auto started = start({"--server=h:5000", "7"}, {{"ZANDREL_NETCODE_KEY", std::string(64, 'b')}});
    ASSERT_TRUE(started) << outcome(started);
    EXPECT_EQ(started->client_id, 7u);
}

// Unset and non-UTF-8 values both mean off, but an empty string is a value that was set, and it is
// refused like any other unknown text. Neither case nor surrounding blanks are forgiven.
TEST(Startup, NetworkProfileMatchesExactlyAndNonUtf8IsOff) {
    using zandrel_network::NetworkSimulationProfile;
    struct Case {
        std::optional<std::string> value;
        std::string expected;  // the profile's text, or the diagnostic
    };
    // The common start of each refusal; a case appends the rejected value and the closing quotes.
    // The value appears escaped, so a line break in it shows as a backslash and an n.
    const std::string refusal =
        "InvalidInput(\"ZANDREL_NETWORK_SIMULATION must be 'off', 'latency-jitter', or 'average', got '";
    const std::vector<Case> cases{
        {std::nullopt, "off"},
        {"off", "off"},
        {"latency-jitter", "latency-jitter"},
        {"average", "average"},
        {std::string("\xff\xfe"), "off"},
        {"Average", refusal + "Average'\")"},
        {" off", refusal + " off'\")"},
        {"", refusal + "'\")"},
        {"off\n", refusal + "off\\n'\")"},
    };
    for (const Case& c : cases) {
        Env env;
        // The variable is left out entirely for nullopt, since setting it to an empty string would
        // test the refusal instead.
        if (c.value) env["ZANDREL_NETWORK_SIMULATION"] = *c.value;
        const auto started = start({}, env);
        EXPECT_EQ(started ? std::string(zandrel_network::environment_text(started->network_profile))
                          : started.error().diagnostic,
                  c.expected)
            << ::testing::PrintToString(c.value);
    }
}

TEST(Startup, EachConfigurationValueFailsAtItsOwnStep) {
    // At the built-in 60 ticks per second a step takes 14 ticks, and at 3 it still takes one. At 2
    // and below nothing is left of it, so start-up stops here.
    const std::string tile = "InvalidData(\"a Subzandrel step must take at least one tick\")";
    const std::string snapshot =
        "InvalidData(\"snapshot send rate must be positive and an integer divisor of the simulation tick "
        "rate\")";
    const std::string ratio =
        "InvalidData(\"remote interpolation ratio must be finite and greater than zero\")";
    struct Case {
        std::string toml;
        std::string expected;
    };
    // The snapshot rate must divide the 60 ticks evenly: 45 leaves a remainder, and 120 is more
    // than one snapshot per tick. The ratio's lower bound is zero itself, not some small minimum,
    // so 1e-45 still passes.
    const std::vector<Case> cases{
        {with("ticks_per_second", "0"), tile},
        {with("ticks_per_second", "1"), tile},
        {with("ticks_per_second", "2"), tile},
        {with("snapshot_send_hz", "0"), snapshot},
        {with("snapshot_send_hz", "45"), snapshot},
        {with("snapshot_send_hz", "120"), snapshot},
        {with("remote_interpolation_ratio", "0.0"), ratio},
        {with("remote_interpolation_ratio", "-1.0"), ratio},
        {with("remote_interpolation_ratio", "inf"), ratio},
        {with("remote_interpolation_ratio", "nan"), ratio},
        {with("view_preset", "9"), "InvalidData(\"camera view preset or dimensions are invalid\")"},
        {with("remote_interpolation_ratio", "1e-45"), "ok"},
        // Read only by the authoritative tick, which the client does not build.
        {with("world_separation_meters_per_second", "-1.0"), "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(start({}, {}, c.toml)), c.expected) << c.toml;

    // A tick rate of 3 gets past the step length and fails only at the snapshot rate, which shows
    // that the step length is checked first.
    const auto three = start({}, {}, with("ticks_per_second", "3") + "\n", std::nullopt);
    EXPECT_EQ(outcome(three), snapshot) << "30 snapshots do not divide 3 ticks";
    std::string slow = with("ticks_per_second", "3");
    // The lengths passed to replace must equal the searched text, here 21 characters, so changing
    // a default in the built-in configuration means changing these literals too. With 3 snapshots
    // for 3 ticks the division works out.
    slow.replace(slow.find("snapshot_send_hz = 30"), 21, "snapshot_send_hz = 3");
    const auto tick3 = start({}, {}, slow);
    ASSERT_TRUE(tick3) << outcome(tick3);
    EXPECT_EQ(tick3->rules.tile_steps.step_ticks, 1);

    const auto sixty = start({}, {}, with("snapshot_send_hz", "60"));
    ASSERT_TRUE(sixty) << outcome(sixty);
    // One second divided by 60 is 16,666,666.67 ns, so the interval is rounded to the nearest
    // nanosecond and not cut off.
    EXPECT_EQ(sixty->snapshot_interval.count(), 16'666'667);

    // Preset 0 takes the view size from the width and height in the document. Both are changed
    // from 21 by 13, because that is also the default view and would prove nothing.
    std::string free_view = with("view_preset", "0");
    free_view = free_view.replace(free_view.find("view_width_tiles = 21"), 21, "view_width_tiles = 30");
    free_view = free_view.replace(free_view.find("view_height_tiles = 13"), 22, "view_height_tiles = 17");
    const auto custom = start({}, {}, free_view);
    ASSERT_TRUE(custom) << outcome(custom);
    EXPECT_EQ(custom->camera_view, (zandrel_client::presentation::CameraView{30, 17}));
}

// These numbers come from the embedded documents, so a deliberate change to a default has to be
// repeated here. The snapshot interval is 1 s / 30, rounded down this time because the remainder
// is below half a nanosecond.
TEST(Startup, BuiltInDocumentsGiveTheDocumentedValues) {
    const auto v = start({});
    ASSERT_TRUE(v) << outcome(v);
    EXPECT_EQ(v->client_id, kPid);
    EXPECT_EQ(v->rules.tile_steps.step_ticks, 14);
    EXPECT_EQ(v->rules.tick_duration.count(), 16'666'667);
    EXPECT_EQ(v->snapshot_interval.count(), 33'333'333);
    EXPECT_EQ(v->camera_view, (zandrel_client::presentation::CameraView{21, 13}));
    EXPECT_EQ(v->hammer_presentation.turn_ticks, 9u);
    // The presentation must carry the same attack rules as the simulation, not a second set that
    // could drift apart from them.
    EXPECT_EQ(v->hammer_presentation.attack, v->rules.hammer_attack);
    EXPECT_EQ(v->interpolation_ratio, 2.0f);
    EXPECT_EQ(v->endpoint.map_hash, 0u);
    EXPECT_TRUE(v->controller.has_value());
}

// Rows with two faults fix the order: client id before network profile, server key before tick
// rate, tick rate before gamepad, gamepad before interpolation ratio. Moving a step in the
// start-up changes which message a user sees first.
TEST(Startup, TheEarlierOfTwoFailingStepsIsReported) {
    struct Case {
        std::vector<std::string> args;
        Env env;
        std::string toml;
        std::optional<std::string> gamepad_error;
        std::string expected;
    };
    // The backend's message is put in quotes inside the diagnostic, so its own quotes come out
    // with a backslash.
    const std::string pad = "GamepadError(\"no controller \\\"subsystem\\\"\")";
    const std::vector<Case> cases{
        {{"0"},
         {{"ZANDREL_NETWORK_SIMULATION", "bad"}},
         std::string(zandrel_configs::embedded_text()),
         std::nullopt,
         "InvalidInput(\"client id must be greater than zero\")"},
        {{},
         {},
         with("ticks_per_second", "0"),
         "no controller \"subsystem\"",
         "InvalidData(\"a Subzandrel step must take at least one tick\")"},
        {{}, {}, std::string(zandrel_configs::embedded_text()), "no controller \"subsystem\"", pad},
        {{}, {}, with("remote_interpolation_ratio", "nan"), "no controller \"subsystem\"", pad},
        {{},
         {{"ZANDREL_SERVER", "10.0.0.7:5000"}},
         with("ticks_per_second", "0"),
         std::nullopt,
         "Schlüssel fehlt: der Server 10.0.0.7:5000 liegt nicht auf diesem Rechner, dafür muss "
         "ZANDREL_NETCODE_KEY gesetzt sein (derselbe Schlüssel wie am Server, 64 Hex-Zeichen)"},
        {{"--server"},
         {},
         std::string(zandrel_configs::embedded_text()),
         std::nullopt,
         "--server braucht einen Wert (host:port)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(start(c.args, c.env, c.toml, c.gamepad_error)), c.expected) << c.expected;
}

TEST(Startup, ATomlErrorIsOneLineWithKeyPathAndPosition) {
    // The TOML stays valid but holds a string where a number belongs, so the error can name the
    // key's full path as well as its place.
    const auto broken = start({}, {}, with("snapshot_send_hz", "\"thirty\""));
    ASSERT_FALSE(broken);
    const std::string& d = broken.error().diagnostic;
    EXPECT_EQ(d.find('\n'), std::string::npos) << d;
    EXPECT_NE(d.find("network.snapshot_send_hz"), std::string::npos) << d;
    // This is the key's line in the embedded configuration; adding or removing a line above it
    // there moves the number.
    EXPECT_NE(d.find("line 6"), std::string::npos) << d;
    // The missing bracket stops the parser before there is any key to name, so only the position
    // is checked.
    const auto syntax = start({}, {}, "[simulation\nticks_per_second = 60\n");
    ASSERT_FALSE(syntax);
    EXPECT_EQ(syntax.error().diagnostic.find('\n'), std::string::npos) << syntax.error().diagnostic;
    EXPECT_NE(syntax.error().diagnostic.find("line 1"), std::string::npos) << syntax.error().diagnostic;
}

TEST(Startup, TheTestModeSwitchFollowsTheEnvironment) {
    // Blanks around the value and its case do not matter, but only some words count as on. The
    // "yes" row follows two that switched the mode on, so it also shows that start-up switches it
    // off again.
    for (const auto& [value, on] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {" TRUE ", true}, {"1", true}, {"yes", false}, {std::nullopt, false}}) {
        Env env;
        if (value) env["ZANDREL_TEST_MODE"] = *value;
        const auto v = start({}, env);
        ASSERT_TRUE(v) << outcome(v);
        EXPECT_EQ(v->test_mode, on);
        EXPECT_EQ(zandrel_subzandrel::map::test_mode(), on) << ::testing::PrintToString(value);
    }
    // The switch belongs to the whole process, so it is left off for the tests that run later.
    zandrel_subzandrel::map::set_test_mode(false);
}

TEST(Startup, ThePrintedLineEscapesControlCharactersOnly) {
    struct Case {
        std::string diagnostic;
        std::string line;
    };
    // The length 5 is given because a plain C string would end at the NUL. U+009B is a control
    // character and is escaped, while the no-break space U+00A0 passes unchanged. A byte that is
    // not valid UTF-8 is shown as \xff. Backslashes and quotes already in a diagnostic are not
    // escaped a second time.
    const std::vector<Case> cases{
        {"ZANDREL_SERVER: a\nb", "Error: ZANDREL_SERVER: a\\nb\n"},
        {"tab\there\r\x1b[31m", "Error: tab\\there\\r\\u{1b}[31m\n"},
        {std::string("nul\0!", 5), "Error: nul\\0!\n"},
        {"c1 \xc2\x9b ok \xc2\xa0 \x7f", "Error: c1 \\u{9b} ok \xc2\xa0 \\u{7f}\n"},
        {"bad \xff utf8", "Error: bad \\xff utf8\n"},
        {"InvalidInput(\"got 'off\\n'\")", "Error: InvalidInput(\"got 'off\\n'\")\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_line(StartupError{c.diagnostic}), c.line) << c.line;
}

// The expected ticks fit a turn of 0.15 s: 60 gives 9, 10 gives 1.5 and so 2, 30 gives 4.5 and so
// 5. At a rate of 3 the 0.45 would round to nothing and is raised to one.
TEST(HammerPresentationRules, TurnTicksRoundHalfAwayAndNeverFallBelowOne) {
    const auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    ASSERT_TRUE(documents);
    const auto& design = documents->design.hammer;
    const zandrel_simulation::HammerAttackRules attack{3, 2, 4, 5, 6};
    struct Case {
        std::uint32_t rate;
        std::uint32_t turn_ticks;
    };
    // At the largest rate the exact product is about 644,245,094; the expected 644,245,120 is that
    // product in single precision, where neighbouring values lie 64 apart.
    for (const Case& c : {Case{60, 9}, Case{0, 1}, Case{3, 1}, Case{10, 2}, Case{30, 5},
                          Case{std::numeric_limits<std::uint32_t>::max(), 644'245'120}}) {
        const auto rules =
            zandrel_client::hammer::HammerPresentationRules::from_design(design, c.rate, attack);
        ASSERT_TRUE(rules) << c.rate;
        EXPECT_EQ(rules->turn_ticks, c.turn_ticks) << c.rate;
        EXPECT_EQ(rules->attack, attack);
        EXPECT_EQ(rules->scale_at_full_charge, design.scale_at_full_charge);
    }
    // The design is copied before it is spoiled, because the reference above points into the
    // loaded documents. A scale that is not a number must make the whole conversion fail.
    auto broken = design;
    broken.scale_at_full_charge = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(zandrel_client::hammer::HammerPresentationRules::from_design(broken, 60, attack));
}

}  // namespace
