// The writer and reader on single values: integer widths and their byte limits, zigzag, floats, texts,
// tags, and what the reader leaves behind after a value or a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs fn with a writer that appends to a fresh buffer and returns what it wrote. Each table row
// thus starts from an empty buffer, and no earlier write can affect it.
template <class Fn>
Bytes written(Fn&& fn) {
    Bytes out;
    WireWriter writer(out);
    fn(writer);
    return out;
}

// The values sit on the edges where the length changes: 127 still fits in one byte, 128 needs 80
// 01, and 65535 needs three. Signed values are folded to unsigned ones first, so INT16_MIN becomes
// 65535 and has the same bytes as that u16, while INT32_MAX becomes 4294967294 and starts with FE.
TEST(WireWriter, WritesTheShortestFormOfEveryWidth) {
    struct Case {
        const char* what;
        Bytes bytes;
        Bytes expected;
    };
    const Case cases[] = {
        {"u16 0", written([](WireWriter& w) { w.write_u16(0); }), {0x00}},
        {"u16 127", written([](WireWriter& w) { w.write_u16(127); }), {0x7F}},
        {"u16 128", written([](WireWriter& w) { w.write_u16(128); }), {0x80, 0x01}},
        {"u16 65535", written([](WireWriter& w) { w.write_u16(65535); }), {0xFF, 0xFF, 0x03}},
        {"u32 300", written([](WireWriter& w) { w.write_u32(300); }), {0xAC, 0x02}},
        {"u32 max", written([](WireWriter& w) { w.write_u32(UINT32_MAX); }), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"u64 max",
         written([](WireWriter& w) { w.write_u64(UINT64_MAX); }),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"i16 -500", written([](WireWriter& w) { w.write_i16(-500); }), {0xE7, 0x07}},
        {"i16 500", written([](WireWriter& w) { w.write_i16(500); }), {0xE8, 0x07}},
        {"i16 min", written([](WireWriter& w) { w.write_i16(INT16_MIN); }), {0xFF, 0xFF, 0x03}},
        {"i32 -1", written([](WireWriter& w) { w.write_i32(-1); }), {0x01}},
        {"i32 min", written([](WireWriter& w) { w.write_i32(INT32_MIN); }), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"i32 max", written([](WireWriter& w) { w.write_i32(INT32_MAX); }), {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"f32 1.0", written([](WireWriter& w) { w.write_f32(1.0f); }), {0x00, 0x00, 0x80, 0x3F}},
        {"f32 -0.5", written([](WireWriter& w) { w.write_f32(-0.5f); }), {0x00, 0x00, 0x00, 0xBF}},
        {"f32 -0.0", written([](WireWriter& w) { w.write_f32(-0.0f); }), {0x00, 0x00, 0x00, 0x80}},
        {"empty text", written([](WireWriter& w) { w.write_text(""); }), {0x00}},
        {"text",
         written([](WireWriter& w) {
             // The literal is split because a hex escape takes in every hex digit that follows,
             // and the letter a would become part of \x9F. The length written in front counts
             // bytes and not characters: two for the first character and one for the a, so 03.
             w.write_text(
                 "\xC3\x9F"
                 "a");
         }),
         {0x03, 0xC3, 0x9F, 0x61}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

// The writer's shortest form is not demanded of the input. Zero written as 80 80 00 is a valid u16
// because it still ends within three bytes, and a u64 may likewise use all ten.
TEST(WireReader, ReadsEveryWidthAndAcceptsLongerFormsWithinTheLimit) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Wide enough for every width, so one table can serve all three readers.
        std::uint64_t value;
        // May be smaller than the input. The u32 row AC 02 55 must stop after two bytes and leave
        // the 55 unread.
        std::size_t consumed;
    };
    // The reader of each width is chosen by the row's label.
    const Case cases[] = {
        {"u16", {0xFF, 0xFF, 0x03}, 65535, 3},
        {"u16", {0xFF, 0x7F}, 16383, 2},
        {"u16", {0x80, 0x80, 0x00}, 0, 3},
        {"u32", {0x80, 0x00}, 0, 2},
        {"u32", {0xAC, 0x02, 0x55}, 300, 2},
        {"u32", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, UINT32_MAX, 5},
        {"u64", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, UINT64_MAX, 10},
        {"u64", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 0, 10},
    };
    for (const Case& c : cases) {
        WireReader reader(c.bytes);
        // Made a std::string so that == compares the characters and not the pointers.
        const std::string what = c.what;
        std::uint64_t value = 0;
        bool ok = false;
        if (what == "u16") {
            auto r = reader.read_u16();
            ok = r.has_value();
            if (ok) value = *r;
        } else if (what == "u32") {
            auto r = reader.read_u32();
            ok = r.has_value();
            if (ok) value = *r;
        } else {
            auto r = reader.read_u64();
            ok = r.has_value();
            if (ok) value = *r;
        }
        ASSERT_TRUE(ok) << what << " case with value " << c.value;
        EXPECT_EQ(value, c.value) << what;
        EXPECT_EQ(reader.position(), c.consumed) << what << " " << c.value;
    }
}

// All values go into one buffer with nothing between them and must be read in the order they were
// written. A value that took the wrong number of bytes would shift all that follow.
TEST(WireReader, SignedValuesAndFloatsRoundTripBitForBit) {
    const std::int16_t i16s[] = {0, -1, 1, -500, 500, INT16_MIN, INT16_MAX};
    const std::int32_t i32s[] = {0, -1, 1, 70, -70, INT32_MIN, INT32_MAX};
    const float floats[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -0.5f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            std::bit_cast<float>(0x7FC01234u),   // quiet NaN with a payload
                            std::bit_cast<float>(0xFF800001u)};  // negative signalling NaN
    Bytes bytes;
    WireWriter writer(bytes);
    for (auto v : i16s) writer.write_i16(v);
    for (auto v : i32s) writer.write_i32(v);
    for (auto v : floats) writer.write_f32(v);

    WireReader reader(bytes);
    for (auto v : i16s) EXPECT_EQ(*reader.read_i16(), v);
    for (auto v : i32s) EXPECT_EQ(*reader.read_i32(), v);
    for (auto v : floats) {
        // Compares the bit patterns, because == would reject every NaN and would not notice a lost
        // sign on -0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*reader.read_f32()), std::bit_cast<std::uint32_t>(v));
    }
    EXPECT_EQ(reader.remaining(), 0u);
}

// The byte limits follow from the widths. A u16 leaves 2 bits for its third byte, so at most 3; a
// u32 leaves 4 for its fifth, at most 15; a u64 leaves 1 for its tenth. Going over the limit, or
// setting the more-bit on the last allowed byte, is MalformedInteger, while input that stops
// sooner is UnexpectedEnd.
TEST(WireReader, RefusesMalformedAndShortInputAtTheFailingValue) {
    // Selects the reader method in the switch below. Index5 stands for a variant index with five
    // alternatives.
    enum class Read { U16, U32, U64, F32, Bool, Tag, Text, Index5 };
    struct Case {
        const char* what;
        Read read;
        Bytes bytes;
        // No offset is stored, because every case is placed after one leading byte and must fail
        // at 1.
        WireErrorKind kind;
    };
    const Case cases[] = {
        {"u16 with 3rd byte above 3", Read::U16, {0xFF, 0xFF, 0x04}, WireErrorKind::MalformedInteger},
        {"u16 not ended in 3 bytes", Read::U16, {0x80, 0x80, 0x80}, WireErrorKind::MalformedInteger},
        {"u16 cut after a more-bit", Read::U16, {0x80, 0x80}, WireErrorKind::UnexpectedEnd},
        {"u16 from nothing", Read::U16, {}, WireErrorKind::UnexpectedEnd},
        {"u32 with 5th byte above 15",
         Read::U32,
         {0xFF, 0xFF, 0xFF, 0xFF, 0x10},
         WireErrorKind::MalformedInteger},
        {"u32 not ended in 5 bytes",
         Read::U32,
         {0x80, 0x80, 0x80, 0x80, 0x80},
         WireErrorKind::MalformedInteger},
        {"u64 with 10th byte above 1",
         Read::U64,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         WireErrorKind::MalformedInteger},
        {"f32 of 3 bytes", Read::F32, {0x00, 0x00, 0x80}, WireErrorKind::UnexpectedEnd},
        {"bool 2", Read::Bool, {0x02}, WireErrorKind::BadBool},
        {"bool 0x80", Read::Bool, {0x80}, WireErrorKind::BadBool},
        {"optional tag 2", Read::Tag, {0x02}, WireErrorKind::BadOptionalTag},
        {"text longer than the rest", Read::Text, {0x03, 0x61, 0x62}, WireErrorKind::UnexpectedEnd},
        // 2^60 announced bytes: refused before anything is allocated.
        {"text of 2^60 bytes",
         Read::Text,
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10, 0x61},
         WireErrorKind::UnexpectedEnd},
        {"text with malformed length",
         Read::Text,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         WireErrorKind::MalformedInteger},
        {"text with a stray continuation byte", Read::Text, {0x02, 0xC3, 0x28}, WireErrorKind::BadText},
        {"text with an overlong NUL", Read::Text, {0x02, 0xC0, 0x80}, WireErrorKind::BadText},
        {"text with a surrogate", Read::Text, {0x03, 0xED, 0xA0, 0x80}, WireErrorKind::BadText},
        {"text beyond U+10FFFF", Read::Text, {0x04, 0xF4, 0x90, 0x80, 0x80}, WireErrorKind::BadText},
        {"text with a cut code point", Read::Text, {0x02, 0x61, 0xE2}, WireErrorKind::BadText},
        {"index 5 of five variants", Read::Index5, {0x05}, WireErrorKind::InvalidValue},
        {"index 128 of five variants", Read::Index5, {0x80, 0x01}, WireErrorKind::InvalidValue},
    };
    for (const Case& c : cases) {
        // One leading byte that is read first, so the offset is seen to be absolute.
        Bytes input{0x01};
        input.insert(input.end(), c.bytes.begin(), c.bytes.end());
        WireReader reader(input);
        ASSERT_TRUE(reader.read_u8().has_value());
        WireError error;
        bool failed = false;
        // Generic because each read returns a result of a different type. It keeps only what the
        // checks below need, namely whether the read failed and with which error.
        auto check = [&](auto result) {
            failed = !result.has_value();
            if (failed) error = result.error();
        };
        // There is no default branch. A Read value without a case would leave failed at false, and
        // the assertion after the switch would report it.
        switch (c.read) {
            case Read::U16:
                check(reader.read_u16());
                break;
            case Read::U32:
                check(reader.read_u32());
                break;
            case Read::U64:
                check(reader.read_u64());
                break;
            case Read::F32:
                check(reader.read_f32());
                break;
            case Read::Bool:
                check(reader.read_bool());
                break;
            case Read::Tag:
                check(reader.read_optional_tag());
                break;
            case Read::Text:
                check(reader.read_text());
                break;
            case Read::Index5:
                // With a count of 5 the valid indices are 0 to 4. The index is read as an integer
                // of several bytes, so 80 01 is refused as 128 and not as a bad first byte.
                check(reader.read_variant_index(5));
                break;
        }
        ASSERT_TRUE(failed) << c.what;
        // The offset is the start of the value even when the fault lies deeper, as in a text whose
        // length reads well but whose characters do not.
        EXPECT_EQ(error, (WireError{c.kind, 1})) << c.what << ": " << to_string(error);
        // For a text this means the length is given back too, so the reader stands where it was
        // before the call.
        EXPECT_EQ(reader.position(), 1u) << c.what << ": a failed read must not advance";
    }
}

// The text covers UTF-8 sequences of one, two, three and four bytes, which add up to the length
// 0A.
TEST(WireReader, AcceptsIndicesBelowTheCountAndValidUtf8) {
    const Bytes bytes{0x04, 0x05, 0x00, 0x0A, 'z', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
    WireReader reader(bytes);
    EXPECT_EQ(*reader.read_variant_index(5), 4u);
    // 5 is accepted here because the count is 6; the same byte is refused when the count is 5.
    EXPECT_EQ(*reader.read_variant_index(6), 5u);
    EXPECT_EQ(*reader.read_text(), "");
    EXPECT_EQ(*reader.read_text(), "z\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(reader.remaining(), 0u);
}

// Fixes the exact wording, which the failure messages of the other tests also print.
TEST(WireError, NamesItsKindAndOffset) {
    EXPECT_EQ(to_string(WireError{WireErrorKind::BadBool, 16}), "bad bool at byte 16");
    EXPECT_EQ(to_string(WireError{WireErrorKind::UnexpectedEnd, 23}), "the input ended early at byte 23");
}

}  // namespace
}  // namespace zandrel_world_data
