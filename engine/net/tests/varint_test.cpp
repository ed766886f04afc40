// Transport varints and SeaHash against known digests.
#include <gtest/gtest.h>

#include "engine/net/seahash.hpp"
#include "engine/net/varint.hpp"

using engine::net::ByteReader;
using engine::net::Bytes;

// Pins the transport's varint coding and SeaHash to fixed byte strings and digests, so a change
// that still round-trips but alters the output fails here. Varints are written, compared and read
// back, then tried one past the limit and cut short; SeaHash is checked whole and in pieces.
TEST(TransportVarint, KnownEncodingsAndTheUpperLimit) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
    // The top two bits of the first byte give the length: 00, 01, 10, 11 mean 1, 2, 4, 8 bytes. So
    // 63 still fits one byte, while 64 becomes 0x4000 | 64 = 0x40 0x40.
    for (const Case& c : {Case{0, {0x00}}, Case{37, {0x25}}, Case{63, {0x3F}}, Case{64, {0x40, 0x40}},
                          Case{15293, {0x7B, 0xBD}}, Case{16384, {0x80, 0x00, 0x40, 0x00}},
                          Case{494878333, {0x9D, 0x7F, 0x3E, 0x7D}},
                          Case{151288809941952652, {0xC2, 0x19, 0x7C, 0x5E, 0xFF, 0x14, 0xE8, 0x8C}},
                          Case{engine::net::varint_max, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}) {
        Bytes out;
        ASSERT_TRUE(engine::net::write_varint(out, c.value));
        EXPECT_EQ(out, c.bytes) << c.value;
        ByteReader r(out);
        EXPECT_EQ(engine::net::read_varint(r), c.value);
        EXPECT_TRUE(r.ok());
    }
    Bytes out;
    auto too_large = engine::net::write_varint(out, std::uint64_t{1} << 62);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), engine::net::TransportError::VarintTooLarge);
    // A refused value must leave the buffer untouched, with no partial bytes.
    EXPECT_TRUE(out.empty());
    // 0x7B starts with bits 01 and so announces two bytes, but only one is there.
    const Bytes one_of_two{0x7B};
    ByteReader truncated(one_of_two);
    engine::net::read_varint(truncated);
    EXPECT_FALSE(truncated.ok());
}

TEST(SeaHash, KnownDigestsAndPiecewiseFeeding) {
    const auto bytes = [](std::string_view s) {
        return engine::net::ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(engine::net::seahash(bytes("foobar")), 5348458858952426560ULL);
    // The cast wraps modulo 2^64, giving 15650573571726980301.
    EXPECT_EQ(engine::net::seahash(bytes("bar")), static_cast<std::uint64_t>(-2796170501982571315LL));
    const std::string long_text = "to be or not to be, that is the question: whether 'tis nobler";
    engine::net::SeaHasher pieces;
    // The cuts at 5 and 22 are not multiples of eight, so SeaHash's 8-byte words straddle the
    // updates and leftover bytes must carry over.
    pieces.update(bytes(std::string_view(long_text).substr(0, 5)));
    pieces.update(bytes(std::string_view(long_text).substr(5, 17)));
    pieces.update(bytes(std::string_view(long_text).substr(22)));
    EXPECT_EQ(pieces.finish(), engine::net::seahash(bytes(long_text)));
}
