// The shared byte reader and writer: LEB128 width limits with where and why a read fails, fixed-width
// byte orders, and the two reading styles over one position.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "engine/core/bytes.hpp"

using engine::ByteReader;
using engine::Bytes;
using engine::ByteWriter;
using engine::ReadError;
using engine::ReadFailure;

TEST(Leb128, WidthLimitsAndFailureOffsets) {
    struct Case {
        Bytes bytes;
        unsigned bits;
        std::optional<std::uint64_t> value;  // none: fails at offset 0 with `failure`
        ReadFailure failure = ReadFailure::UnexpectedEnd;
    };
    const auto malformed = ReadFailure::MalformedInteger;
    for (const Case& c : {
             // Each byte carries seven bits, lowest group first: AC 02 is 0x2C + (2 << 7) = 300.
             // The last permitted byte has room for only what is left of the width: two bits of
             // the third byte for 16, four of the fifth for 32, one of the tenth for 64. So 0x03
             // passes as a third byte and 0x04 is malformed.
             Case{{0x05}, 32, 5},
             Case{{0xAC, 0x02}, 32, 300},
             Case{{0x80, 0x00}, 32, 0},  // longer than the shortest form, within the limit
             Case{{0xFF, 0xFF, 0x03}, 16, 0xFFFF},
             Case{{0xFF, 0xFF, 0x04}, 16, std::nullopt, malformed},
             Case{{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 32, 0xFFFFFFFF},
             Case{{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, 32, std::nullopt, malformed},
             Case{{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 32, std::nullopt, malformed},
             Case{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 64, UINT64_MAX},
             Case{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, 64, std::nullopt, malformed},
             Case{{0x80}, 64, std::nullopt},
             Case{{}, 32, std::nullopt},
         }) {
        ByteReader r(c.bytes);
        auto v = r.read_leb128(c.bits);
        if (c.value) {
            // ASSERT leaves the test at once, because the next line would read a value that is not
            // there.
            ASSERT_TRUE(v) << testing::PrintToString(c.bytes);
            EXPECT_EQ(*v, *c.value);
            EXPECT_EQ(r.remaining(), 0u);
        } else {
            ASSERT_FALSE(v) << testing::PrintToString(c.bytes);
            // The offset is where the integer starts, not the byte at which it broke.
            EXPECT_EQ(v.error(), (ReadError{c.failure, 0}));
            EXPECT_EQ(r.position(), 0u) << "a failed read does not move";
        }
        // The checked-once style agrees.
        ByteReader once(c.bytes);
        // A fresh reader, since the first one has already moved past the integer on success.
        const std::uint64_t w = once.leb128(c.bits);
        EXPECT_EQ(once.ok(), c.value.has_value());
        // A failed read returns 0 as well, so only ok() tells it from a real zero such as 80 00.
        EXPECT_EQ(w, c.value.value_or(0));
    }
    // Written values take the shortest form and read back.
    for (const auto& [value, size] : {std::pair<std::uint64_t, std::size_t>{0, 1},
                                      {127, 1},
                                      {128, 2},
                                      {0xFFFFFFFF, 5},
                                      {UINT64_MAX, 10}}) {
        // The sizes follow from seven bits per byte: 127 fits in one, 128 needs two, 32 bits need
        // five and 64 bits need ten.
        Bytes out;
        ByteWriter(out).leb128(value);
        EXPECT_EQ(out.size(), size) << value;
        ByteReader r(out);
        EXPECT_EQ(r.read_leb128(64).value(), value);
    }
}

TEST(ByteReader, ByteOrdersAndOffsetsOfAFailedRead) {
    Bytes out;
    ByteWriter w(out);
    // u16, u64 and big_endian put the highest byte first, and u32_le the lowest, which is why its
    // bytes appear reversed in the expected output.
    w.u16(0x0102);
    w.u32_le(0x0A0B0C0D);
    w.big_endian(0x112233, 3);
    w.u64(0x2122232425262728);
    EXPECT_EQ(out, Bytes({0x01, 0x02, 0x0D, 0x0C, 0x0B, 0x0A, 0x11, 0x22, 0x33, 0x21, 0x22, 0x23, 0x24, 0x25,
                          0x26, 0x27, 0x28}));

    ByteReader r(out);
    EXPECT_EQ(r.read_big_endian(2).value(), 0x0102u);
    EXPECT_EQ(r.read_u32_le().value(), 0x0A0B0C0Du);
    EXPECT_EQ(r.read_big_endian(3).value(), 0x112233u);
    // The reads so far took 2 + 4 + 3 = 9 of the 17 bytes, so 8 are left and asking for 9 fails at
    // offset 9 without consuming any.
    EXPECT_EQ(r.read_bytes(9).error(), (ReadError{ReadFailure::UnexpectedEnd, 9}));
    EXPECT_EQ(r.position(), 9u);
    EXPECT_EQ(r.unread().size(), 8u);
    // The same 8 bytes can still be read, so a failure in this style does not block later reads.
    EXPECT_EQ(r.read_big_endian(8).value(), 0x2122232425262728u);
    // The argument is an absolute position, not a number of bytes to go back: this moves from 17
    // to 2.
    r.rewind(2);
    EXPECT_EQ(r.position(), 2u);
    r.rewind(5);  // forward is not a rewind
    EXPECT_EQ(r.position(), 2u);
}

TEST(ByteReader, CheckedOnceStyleStopsAtTheFirstFailure) {
    const Bytes in{0x01, 0x02, 0x03};
    ByteReader r(in);
    EXPECT_EQ(r.u16(), 0x0102u);
    EXPECT_EQ(r.u16(), 0u);  // one byte left: fails and does not move
    EXPECT_FALSE(r.ok());
    // The byte 0x03 is still unread, so the 0 shows that the earlier failure persists, unlike with
    // the read_ functions.
    EXPECT_EQ(r.u8(), 0u) << "nothing is read after a failure";
    EXPECT_TRUE(r.take(1).empty());
    EXPECT_EQ(r.position(), 2u);
}
