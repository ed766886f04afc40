// Join messages: their bytes, the decoder's refusals with the names it reports, and the player's texts.
#include <gtest/gtest.h>

#include "zandrel_network/join.hpp"

using namespace zandrel_network;
using engine::net::Bytes;
using zandrel_world_data::identity::CharacterId;

namespace {
// The defaults are chosen for the byte test: 258 is too large for one varint byte, and both texts
// are short enough for a one-byte length.
JoinRequest request(const std::string& character = "mage") {
    return JoinRequest{5, 258, "dev", CharacterId::from_text(character).value()};
}
}  // namespace

TEST(JoinMessages, GoldenBytesAndRoundTrips) {
    // Version 5 fits one byte. 258 = 2 * 128 + 2 goes out with its low seven bits first: 0x82 is 2
    // with the continuation bit, then 0x02. Each text is its length followed by its UTF-8 bytes, 3
    // for "dev" and 4 for "mage".
    const Bytes request_bytes{0x05, 0x82, 0x02, 0x03, 0x64, 0x65, 0x76, 0x04, 0x6D, 0x61, 0x67, 0x65};
    EXPECT_EQ(encode_join_request(request()), request_bytes);
    EXPECT_EQ(decode_join_request(request_bytes).value(), request());

    struct Case {
        RejectReason reason;
        Bytes bytes;
    };
    // The first byte is the variant index, 0 for the version and 1 for the map hash. 300 = 2 * 128
    // + 44 becomes 0xAC 0x02. UINT64_MAX needs ten bytes: nine carry 63 bits and the last one the
    // remaining bit.
    for (const Case& c : {Case{{RejectReason::ProtocolVersion{7}}, {0x00, 0x07}},
                          Case{{RejectReason::MapHash{300}}, {0x01, 0xAC, 0x02}},
                          Case{{RejectReason::MapHash{UINT64_MAX}},
                               {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}}) {
        EXPECT_EQ(encode_join_rejected({c.reason}), c.bytes);
        EXPECT_EQ(decode_join_rejected(c.bytes).value(), JoinRejected{c.reason});
    }
}

TEST(JoinMessages, DecoderRefusalsNameWhatWasExpected) {
    struct Case {
        Bytes bytes;
        bool rejected;  // which message is decoded
        std::string error;
    };
    // The integer limits come from the width: a 32-bit value leaves four bits for its fifth byte,
    // so 0x10 there overflows, and a 64-bit value leaves one bit for its tenth, so 0x02 does. A
    // continuation bit on the last byte, as in 0x05 0x82, counts as input that ended early
    // instead.
    for (const Case& c : {
             // In the text cases 0xC3 opens a two-byte UTF-8 character but the length is 1, and
             // 0x09 promises nine bytes where one follows. For a rejection the reported name
             // depends on how far decoding got: the struct on empty input, the enum inside a
             // broken index, the variant once its index is read.
             Case{{}, false, "the input ended early, expected struct JoinRequest"},
             Case{{0x05, 0x82}, false, "the input ended early, expected struct JoinRequest"},
             Case{{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, false, "malformed integer, expected struct JoinRequest"},
             Case{{0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
                  false,
                  "malformed integer, expected struct JoinRequest"},
             Case{{0x05, 0x00, 0x01, 0xC3, 0x00}, false, "bad text (not UTF-8), expected struct JoinRequest"},
             Case{{0x05, 0x00, 0x00, 0x09, 'a'}, false, "the input ended early, expected struct JoinRequest"},
             Case{{0x05, 0x00, 0x00, 0x01, 'a', 0x00}, false, "trailing bytes after struct JoinRequest"},
             Case{{}, true, "the input ended early, expected struct JoinRejected"},
             Case{{0x02, 0x05}, true, "invalid value: variant index 2, expected variant identifier"},
             Case{{0x80}, true, "the input ended early, expected enum RejectReason"},
             Case{{0x00},
                  true,
                  "the input ended early, expected struct variant RejectReason::ProtocolVersion"},
             Case{{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F},
                  true,
                  "malformed integer, expected struct variant RejectReason::ProtocolVersion"},
             Case{{0x01, 0x80}, true, "the input ended early, expected struct variant RejectReason::MapHash"},
             Case{{0x01, 0x01, 0x00}, true, "trailing bytes after struct JoinRejected"},
         }) {
        // error() is read without asking whether decoding failed, so each row must be an input the
        // decoder refuses.
        const std::string got = c.rejected ? decode_join_rejected(c.bytes).error().message
                                           : decode_join_request(c.bytes).error().message;
        EXPECT_EQ(got, c.error) << testing::PrintToString(c.bytes);
    }
}

TEST(RejectionText, GermanTextsPerReason) {
    struct Case {
        RejectReason reason;
        std::string text;
    };
    // Equal versions get the "server outdated" text too; only a server number above the client's
    // blames the client. The map hash is padded to 16 hex digits, so 0xAB shows fourteen leading
    // zeros.
    for (const Case& c : {
             Case{{RejectReason::ProtocolVersion{5}},
                  "Server veraltet: er läuft mit Protokoll 5, dieser Client mit 5. Der Server muss erst neu "
                  "gebaut werden"},
             Case{{RejectReason::ProtocolVersion{4}},
                  "Server veraltet: er läuft mit Protokoll 4, dieser Client mit 5. Der Server muss erst neu "
                  "gebaut werden"},
             Case{{RejectReason::ProtocolVersion{6}},
                  "Client veraltet, bitte scripts/play.sh ausführen (Client: Protokoll 5, Server: 6)"},
             Case{{RejectReason::MapHash{0xAB}},
                  "Andere Karte als der Server (Server: 00000000000000ab). Bitte scripts/play.sh ausführen; "
                  "hilft das "
                  "nicht, ist der Server veraltet"},
         }) {
        // The expected texts spell out 5 as the client's own version, so they have to change
        // together with protocol_version.
        EXPECT_EQ(rejection_text(c.reason, protocol_version), c.text);
    }
}
