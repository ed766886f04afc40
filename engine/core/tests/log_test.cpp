// Events with named fields inside nested spans, as a sink receives them, and the default line.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"

namespace {

using engine::log::Capture;
using engine::log::Field;
using engine::log::Level;
using engine::log::SpanRecord;

// A Capture receives the events while spans open and close with their C++ scopes, so the braces
// decide which spans a record lists. Records are inspected only after all spans have closed, which
// shows that each keeps the spans of its writing moment, outermost first. The other test formats a
// hand-built record and needs no sink.
TEST(Log, EventsCarryTheirFieldsAndTheSpansOpenWhenWritten) {
    Capture capture;
    engine::log::info("game_console", "vorher");
    {
        engine::log::Span outer("session", {{"client_id", 7}});
        {
            engine::log::Span inner("join");
            engine::log::warn("net", {{"attempt", 2}, {"server", "h:5000"}}, "retry {}", "now");
        }
        // The join span ended with the block above, so this event lists only session.
        engine::log::error("net", "after inner");
    }
    engine::log::info("game_console", "nachher");

    const auto& records = capture.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[0].spans.empty());
    EXPECT_EQ(records[1].message, "retry now");
    EXPECT_EQ(records[1].fields, (std::vector<Field>{{"attempt", "2"}, {"server", "h:5000"}}));
    EXPECT_EQ(records[1].spans, (std::vector<SpanRecord>{{"session", {{"client_id", "7"}}}, {"join", {}}}));
    EXPECT_EQ(records[2].spans, (std::vector<SpanRecord>{{"session", {{"client_id", "7"}}}}));
    EXPECT_TRUE(records[3].spans.empty());
}

TEST(Log, DefaultLineKeepsLevelAndTargetAndEscapesOutsideText) {
    const engine::log::Record record{Level::Warn, "net", "denied\x1b[2J", {{"text", "a\nb"}}, {}};
    // The doubled backslashes expect visible text, not control bytes. The newline inside the field
    // becomes \x0a, so the record stays on one line and the only real newline ends it.
    EXPECT_EQ(engine::log::plain_line(record), "WARN net: denied\\x1b[2J text=a\\x0ab\n");
}

}  // namespace
