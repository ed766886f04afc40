// The client's console sink with a captured output: what the player sees under the default filter,
// under ZANDREL_LOG, with and without NO_COLOR, and how outside text is kept to one line.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "zandrel_client/logging.hpp"

namespace {

using engine::log::Level;

// Builds the game's log plugin over a fixed environment and keeps every line it prints.
using Env = std::map<std::string, std::string>;

// Runs the real plugin with its environment and output replaced by members, so a test can read
// both the printed lines and how often each variable was looked up. Both callbacks hold this, so
// the object must stay at one address, which is why copying is deleted.
class ConsoleLog {
  public:
    explicit ConsoleLog(Env env) : env_(std::move(env)) {
        zandrel_client::LogPlugin plugin = zandrel_client::game_log_plugin();
        plugin.env = [this](std::string_view name) -> std::optional<std::string> {
            // Counted before the search, so a variable that is not set is counted as well.
            ++lookups_[std::string(name)];
            const auto found = env_.find(std::string(name));
            if (found == env_.end()) return std::nullopt;
            return found->second;
        };
        plugin.output = [this](std::string_view line) { lines_.emplace_back(line); };
        // The app dies with the constructor while the tests go on logging, so the installed sink
        // must not depend on it.
        engine::App app;
        plugin.build(app);
    }
    // The sink is process-wide and writes into lines_. Detaching it here, before the members are
    // destroyed, keeps a later log call from reaching a dead object.
    ~ConsoleLog() { engine::log::set_sink(nullptr); }
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    std::vector<std::string>& lines() { return lines_; }
    // Indexing the map adds a zero for a name nobody asked for, so this cannot be const.
    int lookups(const std::string& name) { return lookups_[name]; }

  private:
    Env env_;
    std::map<std::string, int> lookups_;
    std::vector<std::string> lines_;
};

TEST(ClientLog, FilterShowsPlayerMessagesAndErrorsUnlessZandrelLogSaysOtherwise) {
    struct Case {
        std::optional<std::string> zandrel_log;
        Level level;
        std::string target;
        bool shown;
    };
    // With the variable unset, the default is error in general and debug for game_console, so a
    // frame_stats warning is hidden. A set value replaces that default instead of adding to it:
    // "warn" hides the game_console info line. In the last case the target zandrel_client also
    // covers zandrel_client::frame_stats, because targets match by prefix.
    for (const Case& c : {
             Case{std::nullopt, Level::Info, "game_console", true},
             Case{std::nullopt, Level::Debug, "game_console", true},
             Case{std::nullopt, Level::Warn, "zandrel_client::frame_stats", false},
             Case{std::nullopt, Level::Error, "net", true},
             Case{"warn", Level::Info, "game_console", false},
             Case{"warn", Level::Warn, "zandrel_client::frame_stats", true},
             Case{"", Level::Info, "game_console", true},
             Case{"error,zandrel_client=info", Level::Warn, "zandrel_client::frame_stats", true},
         }) {
        Env env;
        if (c.zandrel_log) env["ZANDREL_LOG"] = *c.zandrel_log;
        ConsoleLog log(env);
        engine::log::write(c.level, c.target, "Verbindung wird aufgebaut");
        const std::vector<std::string> expected =
            c.shown ? std::vector<std::string>{"Verbindung wird aufgebaut\n"} : std::vector<std::string>{};
        EXPECT_EQ(log.lines(), expected) << c.zandrel_log.value_or("<unset>") << " / " << c.target << " at "
                                         << engine::log::level_name(c.level);
    }
}

TEST(ClientLog, UnusableZandrelLogKeepsTheDefaultAndSaysSoOnce) {
    // The third value begins with a usable directive, yet one byte that is not UTF-8 makes the
    // whole value fall back to the default.
    for (const std::string bad : {"loud", "net=", "game_console=debug,\xff"}) {
        ConsoleLog log(Env{{"ZANDREL_LOG", bad}});
        // The notice is already there when the constructor returns. The assert also guards the
        // index into lines() below.
        ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(bad);
        EXPECT_NE(log.lines()[0].find("ZANDREL_LOG"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("error,game_console=debug"), std::string::npos) << log.lines()[0];
        // Dropping the notice lets the last check prove that logging does not repeat it.
        log.lines().clear();
        engine::log::info("game_console", "sichtbar");
        engine::log::warn("net", "verborgen");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"sichtbar\n"});
    }
}

TEST(ClientLog, NoColorDecidesTheEscapesAndIsReadOnceAtBuild) {
    struct Case {
        std::optional<std::string> no_color;
        bool colour;
    };
    // In the last value \xc3 opens a two-byte UTF-8 sequence that "(" cannot finish. Such
    // unreadable text counts as not set, so colour stays on.
    for (const Case& c : {Case{std::nullopt, true}, Case{"1", false}, Case{"", true}, Case{"\xc3(", true}}) {
        Env env;
        if (c.no_color) env["NO_COLOR"] = *c.no_color;
        ConsoleLog log(env);
        EXPECT_EQ(log.lookups("NO_COLOR"), 1);
        {
            // The inner braces close the span before the next message, so the info line is written
            // with no span open.
            engine::log::Span span("join", {{"server", "127.0.0.1:5000"}});
            engine::log::error("game_console", {{"attempt", 2}}, "abgelehnt");
        }
        engine::log::info("game_console", "Verbunden");
        EXPECT_EQ(log.lookups("NO_COLOR"), 1);
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0].find('\x1b') != std::string::npos, c.colour) << log.lines()[0];
        EXPECT_EQ(log.lines()[1], "Verbunden\n") << "a player line stays bare";
    }
    // The logs of the loop are gone by now, so none of their destructors can detach this one's
    // sink. The expected line shows the order: span with its fields, message, then the event's own
    // fields.
    ConsoleLog plain(Env{{"NO_COLOR", "1"}});
    engine::log::Span span("join", {{"server", "127.0.0.1:5000"}});
    engine::log::error("game_console", {{"attempt", 2}}, "abgelehnt");
    EXPECT_EQ(plain.lines(), std::vector<std::string>{"join{server=127.0.0.1:5000}: abgelehnt attempt=2\n"});
}

TEST(ClientLog, ControlCharactersInFieldsGiveOneEscapedLine) {
    for (const std::string text : {"Server\nwartet", "\x1b[2JServer wartet"}) {
        // NO_COLOR is needed here: colour codes would put escape characters of their own into the
        // line and fail the check for \x1b.
        ConsoleLog log(Env{{"NO_COLOR", "1"}});
        engine::log::error("game_console", {{"text", text}}, "Join abgelehnt\r");
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        // If the first line break is the last character, there is no other in the line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        // rfind from position 0 tests for a prefix. The carriage return of the message appears as
        // the four visible characters \x0d.
        EXPECT_EQ(line.rfind("Join abgelehnt\\x0d text=", 0), 0u) << line;
    }
}

}  // namespace
