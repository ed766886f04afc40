// Filter directives: the default level, per-target levels over "::" children, longest match, refusals.
#include <gtest/gtest.h>

#include "engine/core/log_filter.hpp"

namespace {

using engine::log::Filter;
using engine::log::Level;

// Two tables of directive texts drive Filter::parse, and each row builds its own filter, so rows
// share no state. Rows of the first table then ask enabled() whether an event of some level and
// target gets through, while those of the second only need parsing to fail. A target without a
// covering directive falls back to the bare level, and without one it stays silent even for
// errors.
TEST(LogFilter, LongestCoveringTargetDecides) {
    struct Case {
        std::string filter;
        Level level;
        std::string target;
        bool shown;
    };
    // In the first filter, game_consoles shares a prefix with game_console but does not continue
    // with "::", so the default error applies and Info is hidden. The frame_stats pair stands in
    // both orders to show that length decides, not position. For equal targets the later directive
    // wins: "error,warn" shows Warn, and "net=warn,net=error" hides it.
    for (const Case& c : {
             Case{"error,game_console=debug", Level::Debug, "game_console", true},
             Case{"error,game_console=debug", Level::Trace, "game_console", false},
             Case{"error,game_console=debug", Level::Warn, "zandrel_client::frame_stats", false},
             Case{"error,game_console=debug", Level::Error, "net", true},
             Case{"error,game_console=debug", Level::Info, "game_console::sub", true},
             Case{"error,game_console=debug", Level::Info, "game_consoles", false},
             Case{"warn", Level::Info, "game_console", false},
             Case{"warn", Level::Warn, "zandrel_client::frame_stats", true},
             Case{"zandrel_client=debug,zandrel_client::frame_stats=error", Level::Warn,
                  "zandrel_client::frame_stats", false},
             Case{"zandrel_client::frame_stats=error,zandrel_client=debug", Level::Warn,
                  "zandrel_client::frame_stats", false},
             Case{"zandrel_client=debug,zandrel_client::frame_stats=error", Level::Debug,
                  "zandrel_client::input", true},
             Case{"game_console=info", Level::Error, "net", false},
             Case{"info,net=off", Level::Error, "net", false},
             Case{" WARN , net = Trace ", Level::Trace, "net", true},
             Case{"error,warn", Level::Warn, "x", true},
             Case{"net=warn,net=error", Level::Warn, "net", false},
         }) {
        auto filter = Filter::parse(c.filter);
        // The streamed error is evaluated only when the assertion fails, which is when there is
        // one to read.
        ASSERT_TRUE(filter) << c.filter << ": " << filter.error();
        EXPECT_EQ(filter->enabled(c.level, c.target), c.shown)
            << c.filter << " / " << c.target << " at " << engine::log::level_name(c.level);
    }
}

TEST(LogFilter, UnusableTextsAreRefused) {
    for (const std::string& text :
         std::vector<std::string>{"", " , ", "loud", "net=", "=warn", "net=loud", "a b=warn", "net=warn=x",
                                  "ne\x1bt=warn", std::string(5000, 'a')}) {
        // PrintToString quotes and escapes the text, so the empty string and the control byte stay
        // visible in a failure message.
        EXPECT_FALSE(Filter::parse(text)) << testing::PrintToString(text);
    }
}

}  // namespace
