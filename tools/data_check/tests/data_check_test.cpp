// data_check as a program: it reports the built-in data on standard output, refuses arguments and fails
// when the report cannot be written, each failure as one "Error: " line and status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell with `arguments` (shell words) and standard output sent to
// `out_path`, which is read back when it is a file of ours (a device such as /dev/full reads without end).
Outcome run(const std::string& arguments, const std::string& out_path, bool read_back) {
    const std::string command = std::string("'") + DATA_CHECK_BIN + "' " + arguments + " 2>&1 >" + out_path;
    Outcome r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.err.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!read_back) return r;
    std::ifstream written(out_path);
    r.out.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
    return r;
}

TEST(DataCheck, ReportsTheBuiltInDataAndTheTickItsRulesWereBuiltFor) {
    const std::string path = ::testing::TempDir() + "data_check_report.txt";
    const Outcome r = run("", path, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("runtime configuration: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\ntick: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nmap hash: 0x"), std::string::npos) << r.out;
}

TEST(DataCheck, FailuresAreOneErrorLineAndStatusOne) {
    struct Case {
        const char* arguments;
        const char* out_path;
        const char* err;
    };
    for (const Case& c : {
             Case{"--help x y", "/dev/null", "Error: data_check takes no arguments, got \"--help\"\n"},
             Case{"''", "/dev/null", "Error: data_check takes no arguments, got \"\"\n"},
             Case{"\"$(printf 'a\\nb')\"", "/dev/null",
                  "Error: data_check takes no arguments, got \"a\\nb\"\n"},
             Case{"", "/dev/full", "Error: the report could not be written to standard output\n"},
         }) {
        const Outcome r = run(c.arguments, c.out_path, false);
        EXPECT_EQ(r.status, 1) << c.arguments << " > " << c.out_path;
        EXPECT_EQ(r.err, c.err) << c.arguments << " > " << c.out_path;
    }
}

}  // namespace
