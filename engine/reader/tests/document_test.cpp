// The document tree: both JSON parsers build the same tree, order and duplicates survive, and bad
// texts end in an error with a position rather than a crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/utf8.hpp"
#include "engine/reader/document.hpp"
#include "engine/reader/error.hpp"

namespace {

using engine::reader::JsonParser;
using engine::reader::Kind;
using engine::reader::Node;
using engine::reader::parse_json;
using engine::reader::parse_toml;

// A canonical text of the tree, keys and kinds included, to compare trees.
std::string dump(Node node) {
    // The root and array elements have an empty key, so they print with a bare colon in front, as
    // in ":[:true,:null,]2".
    std::string out = std::string(node.key()) + ":";
    switch (node.kind()) {
        case Kind::Null:
            return out + "null";
        case Kind::Bool:
            return out + (node.as_bool() ? "true" : "false");
        // Signed and unsigned integers get different letters, so two parsers that agree on a
        // number but not on its kind still give different texts.
        case Kind::Integer:
            return out + "i" + std::to_string(node.as_integer());
        case Kind::Unsigned:
            return out + "u" + std::to_string(node.as_unsigned());
        case Kind::Float:
            return out + "f" + std::to_string(node.as_float());
        case Kind::String:
            return out + "s'" + std::string(node.as_string()) + "'";
        case Kind::DateTime:
            return out + "d'" + std::string(node.as_string()) + "'";
        case Kind::Array:
        case Kind::Object: {
            out += node.kind() == Kind::Array ? "[" : "{";
            for (Node child : node.children()) out += dump(child) + ",";
            // The size follows the closing bracket, so size() is checked along with the children
            // that were walked; an array of three ends in "]3".
            return out + (node.kind() == Kind::Array ? "]" : "}") + std::to_string(node.size());
        }
    }
    // The switch has no default; this return serves a kind outside the listed ones and keeps a
    // value on every path.
    return out;
}

TEST(JsonDocument, BothParsersBuildTheSameOrderedTreeWithDuplicates) {
    // The second text walks the 64-bit edges: the largest signed value, the first one that needs
    // an unsigned type, the largest unsigned one and the smallest signed one.
    const char* texts[] = {
        R"({"b":1,"a":2,"b":[true,null,"x\u00e9\n"],"c":{"":-3,"d":1.5e300}})",
        R"([9223372036854775807, 9223372036854775808, 18446744073709551615, -9223372036854775808, -0])",
        R"(  "only a string"  )",
        R"([[],{},[[{}]],""])",
    };
    for (const char* text : texts) {
        auto fast = parse_json(text, JsonParser::Fast);
        auto sax = parse_json(text, JsonParser::Sax);
        // The assertions come before the trees are used, since a failed parse holds an error and
        // has no root to dump.
        ASSERT_TRUE(fast) << text << ": " << fast.error().to_string();
        ASSERT_TRUE(sax) << text << ": " << sax.error().to_string();
        EXPECT_EQ(dump(fast->root()), dump(sax->root())) << text;
    }
    auto doc = parse_json(texts[0]);
    EXPECT_EQ(dump(doc->root()), ":{b:i1,a:i2,b:[:true,:null,:s'x\xc3\xa9\n',]3,c:{:i-3,d:f" +
                                     std::to_string(1.5e300) + ",}2,}4");
}

TEST(JsonDocument, IntegersAboveU64BecomeFloats) {
    // This is 2^64, one more than an unsigned 64-bit integer holds. A power of two is exact in a
    // double, so the comparison below needs no tolerance.
    auto doc = parse_json("[18446744073709551616]");
    ASSERT_TRUE(doc) << doc.error().to_string();
    const Node item = *doc->root().children().begin();
    ASSERT_EQ(item.kind(), Kind::Float);
    EXPECT_EQ(item.as_float(), 18446744073709551616.0);
}

TEST(JsonDocument, RefusesBadTextsWithAPosition) {
    struct Case {
        std::string text;
        // Only this part has to occur in the error text; the rest of the wording is left open for
        // either parser.
        std::string message_part;
    };
    // Lines and columns count from 1: in the first text the object fills columns 1 to 7 and the
    // blank column 8, so the stray x stands at column 9.
    const Case cases[] = {
        {"{\"a\":1} x", "line 1, column 9"},
        {"{\"a\":1}\n\n  ]", "line 3, column 3"},
        {"", "unexpected end of input"},
        {"[1,]", "line 1, column 4"},
        {"{\"a\" 1}", "line 1, column 6"},
        {"\"\xff\"", "ill-formed UTF-8"},
        {"[1e400]", "number overflow"},
        {std::string(2000, '['), "nested too deeply"},
        {"{\"x\": \"\xff\"}", "'\"\\xff'"},  // the offending byte quoted, escaped
        {"\xEF\xBB\xBF{}", "byte-order mark before the JSON value (line 1, column 1)"},
    };
    for (const Case& c : cases) {
        for (JsonParser parser : {JsonParser::Fast, JsonParser::Sax}) {
            auto doc = parse_json(c.text, parser);
            // The text is cut to 40 characters to keep the failure message short for the case of
            // 2000 brackets.
            ASSERT_FALSE(doc) << c.text.substr(0, 40);
            EXPECT_NE(doc.error().to_string().find(c.message_part), std::string::npos)
                << c.text.substr(0, 40) << " gave " << doc.error().to_string();
            // Errors may quote the input, so even a text holding the byte FF must give a message
            // that is itself valid UTF-8.
            EXPECT_TRUE(engine::utf8::is_valid(doc.error().to_string())) << doc.error().to_string();
        }
    }
    EXPECT_TRUE(parse_json(" \n\t[1] \r\n"));
    // An empty view without a data pointer is an empty text, not a null pointer for the parsers.
    EXPECT_FALSE(parse_json(std::string_view{}, JsonParser::Fast));
    EXPECT_FALSE(parse_json(std::string_view{}, JsonParser::Sax));
    // Unlike JSON, where an empty text lacks its value, an empty TOML text is a complete document:
    // a root table without members.
    auto empty_toml = parse_toml(std::string_view{});
    ASSERT_TRUE(empty_toml);
    EXPECT_EQ(empty_toml->root().kind(), Kind::Object);
    EXPECT_EQ(empty_toml->root().size(), 0u);
}

TEST(TomlDocument, KeepsKindsAndPositionsAndReportsSyntaxErrors) {
    auto doc = parse_toml("a = 1\nb = 1.0\nc = nan\nd = 1979-05-27T07:32:00Z\n[t]\ne = [1, 'x']\n");
    ASSERT_TRUE(doc) << doc.error().to_string();
    std::string kinds;
    for (Node member : doc->root().children()) {
        kinds += std::string(member.key()) + "=" + std::to_string(static_cast<int>(member.kind())) + "@" +
                 std::to_string(member.position().line) + " ";
    }
    // The numbers are the enumerator values of Kind, so reordering that enum changes this text: 2
    // for the integer, 4 for both floats including nan, 8 for the date-time and 7 for the table.
    // The member e is absent because only the root's children are walked.
    EXPECT_EQ(kinds, "a=2@1 b=4@2 c=4@3 d=8@4 t=7@5 ");

    // TOML forbids defining a key twice, and the error must point at the second definition, not
    // the first.
    auto duplicate = parse_toml("a = 1\na = 2\n");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().position.line, 2u);
    EXPECT_FALSE(parse_toml("a = \n"));
    // The bad bytes stand in a string, in a key and after a value; the last is a lead byte with no
    // continuation byte behind it.
    for (const char* text : {"a = '\xff'\n", "\xff = 1\n", "a = 1 \xc3\n"}) {
        auto bad = parse_toml(text);
        ASSERT_FALSE(bad) << text;
        EXPECT_TRUE(engine::utf8::is_valid(bad.error().to_string())) << bad.error().to_string();
    }
}

TEST(SourceError, ShowsTheOffendingLine) {
    const engine::reader::SourceError error{{"invalid type: string \"x\", expected u32", "t.k", {2, 5}},
                                            "[t]\nk = 'x'\n"};
    // The caret stands under column 5 of the quoted line, the opening quote of 'x', after the
    // gutter that holds the line number.
    EXPECT_EQ(error.to_string(),
              "invalid type: string \"x\", expected u32 at t.k (line 2, column 5)\n 2 | k = 'x'\n   |     ^");
}

TEST(FileReading, ReportsTheSystemErrorAndRefusesNonUtf8) {
    auto missing = engine::reader::read_text_file("/nonexistent/quillmere/file.toml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.error().to_string(),
              "/nonexistent/quillmere/file.toml: No such file or directory (os error 2)");
    // This device yields bytes without end, so it has to be refused for its file type; reading it
    // to the end would never finish.
    auto device = engine::reader::read_text_file("/dev/zero");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().to_string(), "/dev/zero: not a regular file");

    const auto path = std::filesystem::temp_directory_path() / "quillmere_reader_not_utf8.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and no continuation byte.
    std::fputs("a = '\xc3\x28'", file);
    std::fclose(file);
    auto bad = engine::reader::read_text_file(path);
    // The file goes before the assertion, which would leave the test early and the file behind.
    std::filesystem::remove(path);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().reason(), "stream did not contain valid UTF-8");
}

}  // namespace
