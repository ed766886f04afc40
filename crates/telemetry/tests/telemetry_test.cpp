// The telemetry writer with an injected clock and process id, over a scratch directory: the line of each
// kind of value, number forms, the file's name and place, truncation and refusals.
#include <gtest/gtest.h>
#include <optional>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/core/temp_dir.hpp"
#include "zandrel_telemetry/telemetry.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::system_clock;
using zandrel_telemetry::Sources;
using zandrel_telemetry::TelemetryWriter;

// Binary mode keeps every byte as written, so expectations can compare the newline too. A file
// that cannot be opened also yields the empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A clock frozen at `since_epoch`, captured by value so that the function outlives this call. With
// the default pid, times within the first second name the file "client-0-4242.jsonl".
Sources at(system_clock::duration since_epoch, std::uint32_t pid = 4242) {
    return Sources{[since_epoch] { return system_clock::time_point(since_epoch); }, pid};
}

// Each test gets its own scratch directory, so tests can reuse the same file names without meeting
// each other's files.
class Telemetry : public testing::Test {
  protected:
    void SetUp() override {
        auto made = engine::TemporaryDirectory::create("quillmere-telemetry-");
        // A failed assertion here also keeps the test body from running, so no test works with an
        // empty `scratch_`.
        ASSERT_TRUE(made.has_value());
        scratch_.emplace(std::move(*made));
        dir_ = scratch_->path();
    }

    // The line one record of `value` under kind "x" writes at 5 ms after the epoch.
    std::string line_of(json value) {
        // Every call opens the same name again (5 ms is second 0), and creation truncates it, so
        // the file holds only this call's line.
        auto writer = TelemetryWriter::create_in(dir_, "client", at(milliseconds(5)));
        EXPECT_TRUE(writer);
        EXPECT_TRUE(writer->record("x", std::move(value)));
        return contents(dir_ / "client-0-4242.jsonl");
    }

    std::optional<engine::TemporaryDirectory> scratch_;  // removed with the fixture
    fs::path dir_;
};

TEST_F(Telemetry, EachValueBecomesOneLineWithMembersInByteOrder) {
    struct Case {
        json value;
        std::string line;
    };
    // Byte order puts "Z" (0x5A) before "_" (0x5F) before "a" (0x61), and "ä" last because its
    // UTF-8 form starts with 0xC3. An object holding only "value" gives the same line shape as a
    // bare number.
    for (const Case& c : {
             Case{nullptr, R"({"kind":"x","t_ms":5})"},
             Case{json::object(), R"({"kind":"x","t_ms":5})"},
             Case{3, R"({"kind":"x","t_ms":5,"value":3})"},
             Case{"s", R"({"kind":"x","t_ms":5,"value":"s"})"},
             Case{true, R"({"kind":"x","t_ms":5,"value":true})"},
             Case{json::array({1}), R"({"kind":"x","t_ms":5,"value":[1]})"},
             Case{json{{"b", 1}, {"a", 2}}, R"({"a":2,"b":1,"kind":"x","t_ms":5})"},
             Case{json{{"kind", "rooms"}, {"t_ms", 9}}, R"({"kind":"rooms","t_ms":9})"},
             Case{json{{"Z", 1}, {"_", 2}, {"ä", 3}, {"a", 4}},
                  R"({"Z":1,"_":2,"a":4,"kind":"x","t_ms":5,"ä":3})"},
             Case{json{{"value", 1}}, R"({"kind":"x","t_ms":5,"value":1})"},
             Case{16.0, R"({"kind":"x","t_ms":5,"value":16.0})"},
             Case{"tab\t\"quote\"\x01", R"({"kind":"x","t_ms":5,"value":"tab\t\"quote\"\u0001"})"},
         }) {
        EXPECT_EQ(line_of(c.value), c.line + "\n") << c.value.dump();
    }
}

TEST(TelemetryNumbers, FloatsAreShortestExactWithPointZeroAndNullWhenNotFinite) {
    struct Case {
        double value;
        std::string text;
    };
    // The `f` literals are rounded to single precision first and then widened, which is where the
    // extra digits come from; 0.1 is a double from the start and stays short.
    for (const Case& c : {
             Case{16.0, "16.0"},
             Case{16.666668f, "16.666667938232422"},
             Case{0.67f, "0.6700000166893005"},
             Case{0.1, "0.1"},
             Case{-0.0, "-0.0"},
             Case{1e300, "1e+300"},
             Case{5e-324, "5e-324"},
             Case{std::numeric_limits<double>::quiet_NaN(), "null"},
             Case{std::numeric_limits<double>::infinity(), "null"},
             Case{-std::numeric_limits<double>::infinity(), "null"},
         }) {
        const std::string text = zandrel_telemetry::json_number(c.value).dump();
        EXPECT_EQ(text, c.text);
        // Null cannot be read back as a double, and NaN would not equal itself. Since -0.0 == 0.0,
        // the sign of zero is checked by the text alone.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(json::parse(text).get<double>(), c.value) << text;
        }
        // Parsing and dumping again must give the same text: "16.0" has to come back as a float,
        // not as the integer 16.
        EXPECT_EQ(json::parse(text).dump(), text);
    }
}

TEST(TelemetryClock, MillisecondsTruncateAndStayZeroBeforeTheEpoch) {
    struct Case {
        system_clock::duration since_epoch;
        std::uint64_t millis;
    };
    // 1,999,999 ns is 0 whole seconds plus 1,999,999 / 1,000,000 = 1 ms, so the fraction is cut,
    // not rounded. The nanosecond cases convert implicitly, which compiles only where system_clock
    // ticks at least that finely.
    for (const Case& c :
         {Case{nanoseconds(-1), 0}, Case{milliseconds(-1500), 0}, Case{nanoseconds(0), 0},
          Case{nanoseconds(1'999'999), 1}, Case{milliseconds(1'700'000'000'123), 1'700'000'000'123}}) {
        EXPECT_EQ(zandrel_telemetry::unix_millis(system_clock::time_point(c.since_epoch)), c.millis)
            << c.since_epoch.count();
    }
}

TEST_F(Telemetry, FileIsNamedByPrefixSecondsAndPidAndStampedByTheClockOfEachRecord) {
    auto now = milliseconds(1'700'000'000'999);
    // `now` is captured by reference, so assigning to it later moves the writer's clock.
    Sources sources{[&now] { return system_clock::time_point(now); }, 31337};
    auto writer = TelemetryWriter::create_in(dir_, "client", sources);
    ASSERT_TRUE(writer);
    // The name was fixed at creation (1700000000999 / 1000 = 1700000000); this later time shows up
    // only in the record's "t_ms".
    now = milliseconds(1'700'000'002'004);
    ASSERT_TRUE(writer->record("run", nullptr));
    EXPECT_EQ(contents(dir_ / "client-1700000000-31337.jsonl"), "{\"kind\":\"run\",\"t_ms\":1700000002004}\n")
        << "readable while the writer lives";

    // A time before the epoch counts as 0 in both the name and the stamp.
    auto early = TelemetryWriter::create_in(dir_, "client", at(milliseconds(-2500), 7));
    ASSERT_TRUE(early);
    ASSERT_TRUE(early->record("x", nullptr));
    EXPECT_EQ(contents(dir_ / "client-0-7.jsonl"), "{\"kind\":\"x\",\"t_ms\":0}\n");
}

TEST_F(Telemetry, DirectoryComesFromZandrelLogDirAsSet) {
    struct Case {
        std::optional<std::string> log_dir;
        fs::path dir;
    };
    // Joining an empty path with "telemetry" adds no separator, so the result is relative to the
    // working directory. Spaces and the byte 0xFF must pass through unchanged.
    for (const Case& c :
         {Case{std::nullopt, "logs/telemetry"}, Case{"", "telemetry"},
          Case{" spaced /x", " spaced /x/telemetry"}, Case{"/tmp/\xff", "/tmp/\xff/telemetry"}}) {
        // Answers to this one name only, so a lookup of any other variable would end in the "logs"
        // default.
        const auto env = [&c](std::string_view name) {
            return name == "ZANDREL_LOG_DIR" ? c.log_dir : std::nullopt;
        };
        EXPECT_EQ(zandrel_telemetry::telemetry_dir(env), c.dir) << c.log_dir.value_or("<unset>");
    }

    ::setenv("ZANDREL_LOG_DIR", dir_.c_str(), 1);
    // `create` takes no directory, so the real process environment has to be set around the call.
    auto writer = TelemetryWriter::create("client", at(milliseconds(3000), 9));
    ::unsetenv("ZANDREL_LOG_DIR");
    // Checked only after the variable is unset: a failing ASSERT returns at once and would
    // otherwise leave it set for later tests in this process.
    ASSERT_TRUE(writer);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "telemetry" / "client-3-9.jsonl"));
}

TEST_F(Telemetry, ExistingDirectoryIsKeptAndAnOlderFileOfTheSameNameTruncated) {
    fs::create_directories(dir_ / "telemetry");
    // The temporary stream closes at the end of the statement, so its bytes are in the file before
    // the writer opens anything.
    std::ofstream(dir_ / "telemetry" / "other.jsonl") << "{}\n";
    // Being longer than the new line, it would leave a visible tail if the file were overwritten
    // without being cut.
    std::ofstream(dir_ / "telemetry" / "client-0-4242.jsonl")
        << "an older run's line, longer than the new one\n";
    auto writer = TelemetryWriter::create_in(dir_ / "telemetry", "client", at(milliseconds(5)));
    ASSERT_TRUE(writer);
    // The cut happens at creation, before any record.
    EXPECT_EQ(contents(dir_ / "telemetry" / "client-0-4242.jsonl"), "");
    ASSERT_TRUE(writer->record("x", nullptr));
    EXPECT_EQ(contents(dir_ / "telemetry" / "client-0-4242.jsonl"), "{\"kind\":\"x\",\"t_ms\":5}\n");
    EXPECT_EQ(contents(dir_ / "telemetry" / "other.jsonl"), "{}\n");
}

TEST_F(Telemetry, CreationFailsOnAPlantedSymlinkAndUnderARegularFile) {
    std::ofstream(dir_ / "victim") << "keep me";
    fs::create_symlink(dir_ / "victim", dir_ / "client-0-4242.jsonl");
    auto linked = TelemetryWriter::create_in(dir_, "client", at(milliseconds(5)));
    ASSERT_FALSE(linked);
    // This is ELOOP, the error POSIX `open` gives for a final symbolic link under O_NOFOLLOW.
    EXPECT_EQ(linked.error().code, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(contents(dir_ / "victim"), "keep me");

    // Root may write anywhere, but not below a file.
    auto below_file =
        TelemetryWriter::create_in(dir_ / "victim" / "telemetry", "client", at(milliseconds(5)));
    // Here making the directories already fails, before the clock is read or a file opened.
    ASSERT_FALSE(below_file);
    EXPECT_FALSE(below_file.error().message().empty());
}

TEST_F(Telemetry, TextThatIsNotUtf8IsAnIoErrorAndTheWriterGoesOn) {
    auto writer = TelemetryWriter::create_in(dir_, "client", at(milliseconds(5)));
    ASSERT_TRUE(writer);
    // Bad bytes in each place text can stand: the value, the kind and a member name. 0xFF never
    // occurs in UTF-8, 0xC3 lacks its continuation byte, and ED A0 80 would encode a surrogate.
    for (const auto& [kind, value] :
         {std::pair<std::string, json>{"x", "\xff"}, {"\xc3", nullptr}, {"x", json{{"\xed\xa0\x80", 1}}}}) {
        auto failed = writer->record(kind, value);
        ASSERT_FALSE(failed) << testing::PrintToString(kind);
        EXPECT_EQ(failed.error().code, std::errc::illegal_byte_sequence);
    }
    ASSERT_TRUE(writer->record("x", "ä"));
    EXPECT_EQ(contents(dir_ / "client-0-4242.jsonl"), "{\"kind\":\"x\",\"t_ms\":5,\"value\":\"ä\"}\n");
}

}  // namespace
