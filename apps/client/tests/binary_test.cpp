// The program itself in a clean environment without a display: every failure is exactly one line on the
// error stream, nothing on the output stream, and exit status 1.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

// Starts the client as a child process with a given argument list and environment, then compares
// the collected error text, output text and exit status with a table of expected failures. The
// child inherits nothing from the test's own environment, so a row that must get past the key
// check has to bring kKey itself. The key is 64 times 'c', which is a hex digit, so it has the
// length and alphabet the client asks for.
const std::string kKey = "ZANDREL_NETCODE_KEY=" + std::string(64, 'c');

TEST(Binary, EachFailurePrintsExactlyOneLineAndExitsWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string line;
    };
    // A row with two faults fixes which one is reported: id 0 together with a bad simulation value
    // yields the id error. 18446744073709551616 is 2^64, one past the largest unsigned 64-bit
    // number.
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
        {{"18446744073709551616"}, {kKey}, "Error: ParseIntError(PosOverflow)\n"},
        {{"7"},
         {kKey, "ZANDREL_NETWORK_SIMULATION=Average"},
         "Error: InvalidInput(\"ZANDREL_NETWORK_SIMULATION must be 'off', 'latency-jitter', or 'average', "
         "got 'Average'\")\n"},
        {{"7"},
         {"ZANDREL_NETCODE_KEY=" + std::string(63, 'c')},
         "Error: ZANDREL_NETCODE_KEY: erwartet 64 Hex-Zeichen (32 Byte, z. B. von `openssl rand -hex 32`), "
         "gefunden 63 Zeichen\n"},
    };
    // Nothing may be written on the way out: no log folder, no telemetry.
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / ("zandrel_binary_test_logs_" + std::to_string(getpid()));
    std::filesystem::remove_all(logs);
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("ZANDREL_LOG_DIR=" + logs.string());
        // A child killed at run's default limit of 60 seconds gives status -1, so a hang fails the
        // status check below.
        const auto o = child_process::run(ZANDREL_CLIENT_BINARY, c.args, env);
        EXPECT_EQ(o.err, c.line) << c.line;
        EXPECT_EQ(o.out, "") << c.line;
        EXPECT_EQ(o.status, 1) << c.line;
        EXPECT_FALSE(std::filesystem::exists(logs)) << c.line;
        // Clearing the folder here keeps one failing row from failing the rows after it.
        std::filesystem::remove_all(logs);
    }
}

TEST(Binary, AnErrorLineRepeatsAtMostTwoHundredCharactersOfAValue) {
    // Long enough to need cutting, yet below the 128 KiB that Linux with 4 KiB pages allows for
    // one argument or variable; beyond that execve would fail and the child would exit with 127.
    const std::string huge(100000, 'x');
    const std::string cut = std::string(200, 'x') + "… (100000 bytes)";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string start;  // the line up to the cut value and what follows it
    };
    const std::vector<Case> cases{
        {{"--server", huge}, {kKey}, "Error: --server: '" + cut + "' ist keine Adresse der Form host:port"},
        {{"7"},
         {kKey, "ZANDREL_NETWORK_SIMULATION=" + huge},
         "Error: InvalidInput(\"ZANDREL_NETWORK_SIMULATION must be 'off', 'latency-jitter', or 'average', "
         "got '" +
             cut + "'\")\n"},
    };
    for (const Case& c : cases) {
        const auto o = child_process::run(ZANDREL_CLIENT_BINARY, c.args, c.env);
        EXPECT_EQ(o.err.substr(0, c.start.size()), c.start);
        EXPECT_LT(o.err.size(), 500u);
        // On an empty stream both sides would be npos, so the prefix comparison above is what
        // rejects missing output.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line";
        EXPECT_EQ(o.status, 1);
    }
}

}  // namespace
