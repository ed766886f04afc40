// Transport varints, LEB128 bounds and SeaHash against known digests.
#include <gtest/gtest.h>

#include "engine/net/seahash.hpp"
#include "engine/net/varint.hpp"

using engine::net::ByteReader;
using engine::net::Bytes;

TEST(TransportVarint, KnownEncodingsAndTheUpperLimit) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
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
    EXPECT_EQ(too_large.error(), "value is too large for varint");
    EXPECT_TRUE(out.empty());
    const Bytes one_of_two{0x7B};
    ByteReader truncated(one_of_two);
    engine::net::read_varint(truncated);
    EXPECT_FALSE(truncated.ok());
}

TEST(Leb128, WidthLimitsOfThirtyTwoAndSixtyFourBits) {
    struct Case {
        Bytes bytes;
        unsigned bits;
        bool ok;
        std::uint64_t value;
    };
    for (const Case& c :
         {Case{{0x05}, 32, true, 5}, Case{{0xAC, 0x02}, 32, true, 300},
          Case{{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 32, true, 0xFFFFFFFF},
          Case{{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, 32, false, 0},
          Case{{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 32, false, 0},
          Case{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 64, true, UINT64_MAX},
          Case{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, 64, false, 0},
          Case{{0x80}, 64, false, 0}}) {
        ByteReader r(c.bytes);
        const std::uint64_t v = engine::net::read_leb128(r, c.bits);
        EXPECT_EQ(r.ok(), c.ok) << testing::PrintToString(c.bytes);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(SeaHash, KnownDigestsAndPiecewiseFeeding) {
    const auto bytes = [](std::string_view s) {
        return engine::net::ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(engine::net::seahash(bytes("foobar")), 5348458858952426560ULL);
    EXPECT_EQ(engine::net::seahash(bytes("bar")), static_cast<std::uint64_t>(-2796170501982571315LL));
    const std::string long_text = "to be or not to be, that is the question: whether 'tis nobler";
    engine::net::SeaHasher pieces;
    pieces.update(bytes(std::string_view(long_text).substr(0, 5)));
    pieces.update(bytes(std::string_view(long_text).substr(5, 17)));
    pieces.update(bytes(std::string_view(long_text).substr(22)));
    EXPECT_EQ(pieces.finish(), engine::net::seahash(bytes(long_text)));
}
