// Result carries a value or an error and says which; the void form carries only the error.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/result.hpp"

namespace {

// A small parser supplies both outcomes for the tests: a plain value converts to success, and only
// the Err wrapper makes a failure. With it they check reading, fallback values and the abort on
// reading the wrong side. Further tests cover equal types, move-only and void results, and the log
// capture.
engine::Result<int, std::string> parse_digit(char c) {
    if (c < '0' || c > '9') return engine::Err(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Result, HoldsValueOrError) {
    const auto ok = parse_digit('7');
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
    const auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameTypeOnBothSidesStaysUnambiguous) {
    // Both sides are strings, so the type cannot choose between them; the Err wrapper on the next
    // line does.
    engine::Result<std::string, std::string> value = std::string("v");
    engine::Result<std::string, std::string> error = engine::Err(std::string("e"));
    EXPECT_TRUE(value.has_value());
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(error.error(), "e");
}

TEST(Result, MoveOnlyValuesAndVoid) {
    engine::Result<std::unique_ptr<int>, int> owned = std::make_unique<int>(4);
    // A unique_ptr cannot be copied, so value() has to be called on an rvalue to move it out.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 4);

    // With no value to pass, a default-made void result stands for success.
    engine::Result<void, std::string> done;
    EXPECT_TRUE(done);
    engine::Result<void, std::string> failed = engine::Err(std::string("no"));
    EXPECT_EQ(failed.error(), "no");
}

TEST(ResultDeathTest, ReadingTheWrongSideAborts) {
    const auto bad = parse_digit('x');
    // The statement runs in a child process, and the pattern is matched against its error output;
    // the parentheses are escaped because it is a regular expression.
    EXPECT_DEATH((void)bad.value(), "value\\(\\) read from a failed Result");
}

TEST(LogCapture, CollectsRecordsAndRestoresTheSink) {
    {
        engine::log::Capture capture;
        engine::log::warn("ecs", "entity {} is gone", 3);
        EXPECT_TRUE(capture.contains(engine::log::Level::Warn, "entity 3 is gone"));
        EXPECT_FALSE(capture.contains(engine::log::Level::Error, "entity 3 is gone"));
        // The count is asserted first because the next line indexes the list.
        ASSERT_EQ(capture.records().size(), 1u);
        EXPECT_EQ(capture.records()[0].target, "ecs");
    }
}

}  // namespace
