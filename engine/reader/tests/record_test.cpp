// The record-reading rules over both document kinds: keys, duplicates, missing fields, array forms,
// null against default and optional, integer ranges, f32 narrowing and enum spellings.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader/record.hpp"

namespace probe {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;

enum class Color { Red, Green };

struct Inner {
    std::uint32_t count = 0;
    float weight = 0.0f;
    friend bool operator==(const Inner&, const Inner&) = default;
};

struct Outer {
    std::uint32_t version = 0;
    Inner inner;
    Color color = Color::Red;
    std::vector<Inner> items;
    std::optional<std::string> label;
    friend bool operator==(const Outer&, const Outer&) = default;
};

Status read_value(Node node, Color& out, const Rules&) {
    static constexpr std::array<std::string_view, 2> spellings{"Red", "Green"};
    return engine::reader::read_enum(node, out, "Color", spellings);
}

Status read_value(Node node, Inner& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "Inner", required("count", &Inner::count),
                       required("weight", &Inner::weight));
}

Status read_value(Node node, Outer& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "Outer", required("version", &Outer::version),
                       required("inner", &Outer::inner), required("color", &Outer::color),
                       defaulted("items", &Outer::items), optional("label", &Outer::label));
}

}  // namespace probe

namespace {

using engine::reader::JsonParser;
using engine::reader::read_json;
using engine::reader::read_toml;

// The error text of reading `text`, or "" when it reads.
template <class T>
std::string json_error(std::string_view text, JsonParser parser = JsonParser::Fast) {
    auto result = read_json<T>(text, parser);
    return result ? "" : result.error().to_string();
}

TEST(RecordReading, FollowsTheRulesInBothJsonParsers) {
    struct Case {
        const char* json;
        const char* error;  // "" when the text reads
    };
    const Case cases[] = {
        // keys in any order; undeclared keys skipped with any value at any depth, also when repeated
        {R"({"color":"Red","inner":{"weight":1,"count":2},"version":1})", ""},
        {R"({"version":1,"x":{"y":[1,{"z":null}]},"x":5,"inner":{"count":2,"weight":1,"note":[]},"color":"Green"})",
         ""},
        // a declared key twice is refused where it stands, also inside a nested record
        {R"({"version":1,"version":1,"inner":{"count":2,"weight":1},"color":"Red"})",
         "duplicate field `version`"},
        {R"({"version":1,"inner":{"count":2,"count":2,"weight":1},"color":"Red"})",
         "duplicate field `count` at inner"},
        // of several missing keys the first declared is named
        {R"({"color":"Red"})", "missing field `version`"},
        {R"({"version":1,"inner":{},"color":"Red"})", "missing field `count` at inner"},
        // array form: required values must all be there; defaulted and optional ones may be left out
        {R"([1,[2,1.5],"Green"])", ""},
        {R"([1,[2,1.5],"Green",[[3,4]],"tag"])", ""},
        {R"([1,[2,1.5]])", "invalid length 2, expected struct Outer with 5 elements"},
        {R"([1,[2,1.5],"Green",[],null,7])", "invalid length 6, expected struct Outer with 5 elements"},
        {R"({"version":1,"inner":[2],"color":"Red"})",
         "invalid length 1, expected struct Inner with 2 elements at inner"},
        // null: refused for required and defaulted values, none for optional ones
        {R"({"version":null,"inner":[2,1],"color":"Red"})", "invalid type: null, expected u32 at version"},
        {R"({"version":1,"inner":[2,1],"color":"Red","items":null})",
         "invalid type: null, expected a sequence at items"},
        {R"({"version":1,"inner":[2,1],"color":"Red","label":null})", ""},
        // u32 range and kind
        {R"({"version":4294967295,"inner":[2,1],"color":"Red"})", ""},
        {R"({"version":4294967296,"inner":[2,1],"color":"Red"})",
         "invalid value: integer `4294967296`, expected u32 at version"},
        {R"({"version":-1,"inner":[2,1],"color":"Red"})",
         "invalid value: integer `-1`, expected u32 at version"},
        {R"({"version":1.0,"inner":[2,1],"color":"Red"})",
         "invalid type: floating point `1.0`, expected u32 at version"},
        {R"({"version":18446744073709551616,"inner":[2,1],"color":"Red"})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u32 at version"},
        // f32 takes any number but nothing else; errors inside lists name the index
        {R"({"version":1,"inner":[2,"1"],"color":"Red"})",
         "invalid type: string \"1\", expected f32 at inner[1]"},
        {R"({"version":1,"inner":[2,1],"color":"Red","items":[[1,2],{"count":1,"weight":true}]})",
         "invalid type: boolean `true`, expected f32 at items[1].weight"},
        // enums by exact spelling, or the one-key object form with null
        {R"({"version":1,"inner":[2,1],"color":{"Green":null}})", ""},
        {R"({"version":1,"inner":[2,1],"color":"red"})",
         "unknown variant `red`, expected one of `Red`, `Green` at color"},
        {R"({"version":1,"inner":[2,1],"color":{"Green":1}})",
         "invalid type: integer `1`, expected unit variant at color.Green"},
        {R"({"version":1,"inner":[2,1],"color":{"Green":null,"Red":null}})",
         "invalid length 2, expected enum Color as a map of one variant identifier at color"},
        {R"({"version":1,"inner":[2,1],"color":0})",
         "invalid type: integer `0`, expected enum Color at color"},
        // a record where a scalar stands, and the document itself
        {R"({"version":1,"inner":7,"color":"Red"})",
         "invalid type: integer `7`, expected struct Inner at inner"},
        {R"("Outer")", "invalid type: string \"Outer\", expected struct Outer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_error<probe::Outer>(c.json), c.error) << c.json;
        EXPECT_EQ(json_error<probe::Outer>(c.json, JsonParser::Sax), c.error) << "SAX: " << c.json;
    }
}

TEST(RecordReading, FillsValuesAndDefaults) {
    auto full = read_json<probe::Outer>(R"({"version":7,"inner":{"count":3,"weight":1e39},"color":"Green",
        "items":[[1,-0.5],{"weight":3,"count":4}],"label":"x"})");
    ASSERT_TRUE(full) << full.error().to_string();
    EXPECT_EQ(full->version, 7u);
    EXPECT_EQ(full->inner.count, 3u);
    EXPECT_TRUE(std::isinf(full->inner.weight) && full->inner.weight > 0) << "beyond f32 becomes infinity";
    EXPECT_EQ(full->color, probe::Color::Green);
    EXPECT_EQ(full->items, (std::vector<probe::Inner>{{1, -0.5f}, {4, 3.0f}}));
    EXPECT_EQ(full->label, "x");

    auto sparse = read_json<probe::Outer>(R"([1,[2,-1e39],"Red"])");
    ASSERT_TRUE(sparse) << sparse.error().to_string();
    EXPECT_TRUE(std::isinf(sparse->inner.weight) && sparse->inner.weight < 0);
    EXPECT_TRUE(sparse->items.empty());
    EXPECT_FALSE(sparse->label.has_value());

    // Unknown keys leave the result exactly as without them.
    EXPECT_EQ(
        read_json<probe::Outer>(R"({"a":[{"b":{}}],"version":1,"inner":[2,1],"color":"Red","a":1})").value(),
        read_json<probe::Outer>(R"({"version":1,"inner":[2,1],"color":"Red"})").value());
}

TEST(RecordReading, TomlArraysMapsAndPositions) {
    auto extra = read_toml<probe::Outer>("version = 1\ninner = [2, 1.5, 99, 'x']\ncolor = 'Green'\n");
    ASSERT_TRUE(extra) << extra.error().to_string();
    EXPECT_EQ(extra->inner, (probe::Inner{2, 1.5f}));

    auto wrong =
        read_toml<probe::Outer>("version = 1\ncolor = 'Red'\n\n[inner]\ncount = 2\nweight = 'heavy'\n");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().to_string(),
              "invalid type: string \"heavy\", expected f32 at inner.weight (line 6, column 10)");

    auto missing = read_toml<probe::Outer>("version = 1\ncolor = 'Red'\n\n[inner]\ncount = 2\n");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "missing field `weight`");
    EXPECT_EQ(missing.error().path, "inner");

    // A map keeps its keys as written and refuses one given twice (JSON can repeat a key).
    using Rates = std::map<std::string, float, std::less<>>;
    auto rates = engine::reader::read_json<Rates>(R"({"b":1,"":2.5})");
    ASSERT_TRUE(rates);
    EXPECT_EQ(*rates, (Rates{{"", 2.5f}, {"b", 1.0f}}));
    EXPECT_EQ(engine::reader::read_json<Rates>(R"({"b":1,"b":2})").error().to_string(), "duplicate key `b`");

    auto date = read_toml<probe::Outer>("version = 1979-05-27\ninner = [2, 1]\ncolor = 'Red'\n");
    ASSERT_FALSE(date);
    EXPECT_EQ(date.error().message, "invalid type: date-time `1979-05-27`, expected u32");
}

}  // namespace

namespace probe {

struct Signed {
    std::int32_t layer = 0;
};

Status read_value(Node node, Signed& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "Signed",
                                       engine::reader::required("layer", &Signed::layer));
}

}  // namespace probe

namespace {

TEST(RecordReading, SignedIntegersKeepTheirWholeRange) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> layer;  // none: refused
    };
    for (const Case& c :
         {Case{R"({"layer":-2})", -2}, Case{R"({"layer":-2147483648})", INT32_MIN},
          Case{R"({"layer":2147483647})", INT32_MAX}, Case{R"({"layer":2147483648})", std::nullopt},
          Case{R"({"layer":-2147483649})", std::nullopt}}) {
        for (const auto parser : {JsonParser::Fast, JsonParser::Sax}) {
            const auto result = read_json<probe::Signed>(c.text, parser);
            ASSERT_EQ(result.has_value(), c.layer.has_value()) << c.text;
            if (c.layer) {
                EXPECT_EQ(result->layer, *c.layer) << c.text;
            }
        }
    }
}

}  // namespace
