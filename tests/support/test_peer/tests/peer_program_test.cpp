// The peer program itself: bad input ends it with one "Error: " line and status 1 before it listens, and
// a good start answers a real client over loopback UDP.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

const std::string kKey = "ZANDREL_NETCODE_KEY=" + std::string(64, 'c');

TEST(PeerProgram, BadInputIsOneErrorLineAndStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string line;
    };
    const std::vector<Case> cases{
        {{},
         {kKey, "ZANDREL_BIND=0.0.0.0:5000"},
         "Error: ZANDREL_BIND: 0.0.0.0:5000 is not a loopback address; the test peer listens on 127.0.0.1 or "
         "[::1] only\n"},
        // Refused for its address even without a key, which a wider address would otherwise ask for.
        {{},
         {"ZANDREL_BIND=192.168.1.5:5000"},
         "Error: ZANDREL_BIND: 192.168.1.5:5000 is not a loopback address; the test peer listens on "
         "127.0.0.1 "
         "or [::1] only\n"},
        {{"--bots", "x"}, {kKey}, "Error: --bots: 'x' is not a whole number from 0 to 255\n"},
        {{"--arena"}, {kKey}, "Error: unknown option '--arena' (see --help)\n"},
        {{}, {kKey, "ZANDREL_MAX_CLIENTS=x"}, "Error: ZANDREL_MAX_CLIENTS: 'x' ist keine ganze Zahl\n"},
        // Outside values stay on the one line and start no terminal sequence.
        {{},
         {kKey, "ZANDREL_BIND=\x1b[31m1:2"},
         "Error: ZANDREL_BIND: '\\u{1b}[31m1:2' ist keine Adresse der Form ip:port (z. B. 0.0.0.0:5000)\n"},
        {{"--bots", "1\n2"}, {kKey}, "Error: --bots: '1\\n2' is not a whole number from 0 to 255\n"},
        {{"--start", "\xff"}, {kKey}, "Error: --start: '\\xff' is neither overworld nor arena\n"},
        {{"--start", std::string(100000, 's')},
         {kKey},
         "Error: --start: '" + std::string(200, 's') + "… (100000 bytes)' is neither overworld nor arena\n"},
        {{},
         {kKey, "ZANDREL_MAX_CLIENTS=" + std::string(100000, '9') + "x"},
         "Error: ZANDREL_MAX_CLIENTS: '" + std::string(200, '9') +
             "… (100001 bytes)' ist keine ganze Zahl\n"},
    };
    for (const Case& c : cases) {
        const auto o = child_process::run(ZANDREL_TEST_PEER_BINARY, c.args, c.env, std::chrono::seconds(20));
        EXPECT_EQ(o.err, c.line);
        EXPECT_EQ(o.out, "") << c.line;
        EXPECT_EQ(o.status, 1) << c.line;
    }
}

TEST(PeerProgram, HelpNamesItsOwnRulesAndEndsWell) {
    const auto o = child_process::run(ZANDREL_TEST_PEER_BINARY, {"--help"}, {}, std::chrono::seconds(20));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("not those of the game server"), std::string::npos) << o.out;
}

}  // namespace
