// The peer program's option reader: every option in both spellings, and the inputs it must refuse.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "test_peer/peer_options.hpp"

namespace test_peer {
namespace {

// Takes a vector so that a braced list can be passed straight in. The views must point at text
// that outlives the call, as the literals and long_junk do.
engine::Result<PeerOptions, std::string> parse(std::vector<std::string_view> args) {
    return parse_peer_options(args);
}

TEST(PeerOptions, ReadsEveryOptionInBothSpellings) {
    const auto defaults = parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->start, StartWorld::Overworld);
    EXPECT_EQ(defaults->bots, 0u);
    EXPECT_EQ(defaults->protocol_version, 5u);
    // An optional keeps "no hash given" apart from a given hash of 0.
    EXPECT_FALSE(defaults->map_hash);

    // The two spellings alternate here. The seed is 2^64 - 1, the largest value 64 bits hold, and
    // the hash has a 0x prefix and digits in both cases.
    const auto all =
        parse({"--start", "arena", "--bots=15", "--seed", "18446744073709551615", "--protocol-version=4",
               "--map-hash", "0xDEADbeef00000001", "--silent-join", "--silent-handshake", "--help"});
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->start, StartWorld::Arena);
    EXPECT_EQ(all->bots, 15u);
    EXPECT_EQ(all->seed, 18446744073709551615ull);
    EXPECT_EQ(all->protocol_version, 4u);
    EXPECT_EQ(all->map_hash, 0xdeadbeef00000001ull);
    EXPECT_TRUE(all->silent_join && all->silent_handshake && all->help);

    // The start world is given once in each spelling, so the later one must win whichever form it
    // takes. The hash has no 0x prefix and is still read as hex: ff is 255.
    const auto later_wins = parse({"--start=arena", "--start", "overworld", "--map-hash=ff"});
    ASSERT_TRUE(later_wins);
    EXPECT_EQ(later_wins->start, StartWorld::Overworld);
    EXPECT_EQ(later_wins->map_hash, 0xffu);
}

TEST(PeerOptions, RefusesBadInputWithOneLineNamingTheOption) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view names;
    };
    // Declared before the table because a case only views this text.
    const std::string long_junk(5000, 'x');
    // Several numbers lie one past a limit: 256 for the bots, 2^64 for the seed, and 17 hex
    // digits, also 2^64, for the hash. The bot count 4294967296 is 2^32, which would pass as 0 if
    // it were cut to 32 bits before the range check.
    const Case cases[] = {
        {{"--bots", "x"}, "--bots"},
        {{"--bots", "-1"}, "--bots"},
        {{"--bots", "256"}, "--bots"},
        {{"--bots", "4294967296"}, "--bots"},
        {{"--bots"}, "--bots"},
        {{"--bots="}, "--bots"},
        {{"--start", "Arena"}, "--start"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--protocol-version", " 5"}, "--protocol-version"},
        {{"--map-hash", "10000000000000000"}, "--map-hash"},
        {{"--map-hash", "0x"}, "--map-hash"},
        {{"--silent-join=yes"}, "--silent-join"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"overworld"}, "overworld"},
        {{"-"}, "'-'"},
        {{long_junk}, "unknown option"},
        {{"--bots", "\n\x1b[31m"}, "--bots"},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.args);
        ASSERT_FALSE(r) << c.args.front();
        const std::string& line = r.error();
        EXPECT_NE(line.find(c.names), std::string::npos) << line;
        EXPECT_LT(line.size(), 300u) << "an error repeats at most 200 characters of its input";
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and would
        // count as a control character.
        for (char ch : line)
            EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f)
                << "one line, no escape: " << line;
    }
}

TEST(PeerOptions, HelpSaysTheRulesAreThePeersOwn) {
    const std::string_view usage = peer_usage();
    EXPECT_NE(usage.find("not those of the game server"), std::string_view::npos);
    // The last two names are environment variables, so the usage text has to cover those as well
    // as the options.
    for (std::string_view option :
         {"--start", "--bots", "--seed", "--protocol-version", "--map-hash", "--silent-join",
          "--silent-handshake", "ZANDREL_BIND", "ZANDREL_MAX_CLIENTS"})
        EXPECT_NE(usage.find(option), std::string_view::npos) << option;
}

}  // namespace
}  // namespace test_peer
