// The program itself in a clean environment without a display: every failure is exactly one line on the
// error stream, nothing on the output stream, and exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

const std::string kKey = "ZANDREL_NETCODE_KEY=" + std::string(64, 'c');

TEST(Binary, EachFailurePrintsExactlyOneLineAndExitsWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string line;
    };
    const std::vector<Case> cases{
        {{"0"}, {kKey}, "Error: InvalidInput(\"client id must be greater than zero\")\n"},
        {{"-12"}, {kKey}, "Error: ParseIntError(InvalidDigit)\n"},
        {{""}, {kKey}, "Error: ParseIntError(Empty)\n"},
        {{"--server"}, {kKey}, "Error: --server braucht einen Wert (host:port)\n"},
        {{"--server", "a:1", "--server=b:2"}, {kKey}, "Error: --server ist doppelt angegeben\n"},
        {{},
         {kKey, "ZANDREL_NETWORK_SIMULATION=off\n"},
         "Error: InvalidInput(\"ZANDREL_NETWORK_SIMULATION must be 'off', 'latency-jitter', or 'average', "
         "got "
         "'off\\n'\")\n"},
        {{},
         {"ZANDREL_SERVER=192.168.1.5:5000"},
         "Error: Schlüssel fehlt: der Server 192.168.1.5:5000 liegt nicht auf diesem Rechner, dafür muss "
         "ZANDREL_NETCODE_KEY gesetzt sein (derselbe Schlüssel wie am Server, 64 Hex-Zeichen)\n"},
        {{"0"},
         {kKey, "ZANDREL_NETWORK_SIMULATION=bad"},
         "Error: InvalidInput(\"client id must be greater than zero\")\n"},
        {{"7"}, {kKey}, "Error: video could not be initialised: x11,KMSDRM not available\n"},
    };
    for (const Case& c : cases) {
        const auto o = child_process::run(ZANDREL_CLIENT_BINARY, c.args, c.env);
        EXPECT_EQ(o.err, c.line) << c.line;
        EXPECT_EQ(o.out, "") << c.line;
        EXPECT_EQ(o.status, 1) << c.line;
    }
}

}  // namespace
