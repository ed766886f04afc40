// Secure connection bytes: the request and token layout, packet nonce and associated data, sealing
// against bare libsodium, tampering, wrong keys, denied bodies and the replay window.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

#include "engine/net/netcode.hpp"

namespace nc = engine::net::netcode;
using engine::net::Bytes;
using engine::net::NetcodeError;
using engine::net::SocketAddress;

namespace {

// Hands out 0, 1, 2, … so that nonce and keys are known.
class CountingRandom final : public engine::net::RandomSource {
  public:
    // The counter runs on from call to call, so the bytes also reveal the order in which the code
    // draws its nonce and keys. It wraps to 0 after 255.
    void fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) b = next_++;
    }

  private:
    std::uint8_t next_ = 0;
};

// Gives consecutive bytes starting at the seed, so keys from neighbouring seeds differ in each
// byte and a shifted copy is noticed.
nc::Key key_of(std::uint8_t seed) {
    nc::Key k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(seed + i);
    return k;
}

// Eight different bytes, so that a wrong byte order cannot go unseen.
constexpr std::uint64_t protocol_id = 0x0102030405060708ULL;

}  // namespace

TEST(ConnectionRequest, GoldenLayoutWithFixedClockAndRandomSource) {
    CountingRandom random;
    const nc::Key raw_key = key_of(100);
    const engine::net::NetcodeKey key(raw_key);
    nc::TokenSettings settings{protocol_id, 0x1122334455667788ULL, SocketAddress::v4(127, 0, 0, 1, 5000), 30,
                               3};
    const nc::ConnectToken token = nc::make_connect_token(settings, 1'700'000'000, random);
    const Bytes packet = nc::write_request(nc::request_from_token(token, key));

    // 1 prefix byte, 13 of version text, 8 of protocol id, 8 of expiry, 24 of nonce and 1024 of
    // sealed token make 1078.
    ASSERT_EQ(packet.size(), 1078u);
    EXPECT_EQ(packet[0], 0x00);
    EXPECT_EQ(Bytes(packet.begin() + 1, packet.begin() + 14),
              Bytes({'N', 'E', 'T', 'C', 'O', 'D', 'E', ' ', '1', '.', '0', '2', 0}));
    EXPECT_EQ(Bytes(packet.begin() + 14, packet.begin() + 22), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    // 1'700'000'030 = 0x6553F11E, most significant byte first.
    EXPECT_EQ(Bytes(packet.begin() + 22, packet.begin() + 30), Bytes({0, 0, 0, 0, 0x65, 0x53, 0xF1, 0x1E}));
    // The nonce is drawn first and so gets the bytes 0 to 23.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(packet[30 + i], i) << "nonce byte " << i;

    // Open the token with libsodium alone, so the layout is checked independently of our reader.
    std::uint8_t ad[29];
    // The associated data is the clear run after the prefix: version text, protocol id and expiry,
    // 13 + 8 + 8 = 29 bytes. The nonce is left out of it.
    std::memcpy(ad, packet.data() + 1, 29);
    // The 1024 sealed bytes end in a 16-byte tag, which leaves 1008 of plain text.
    Bytes plain(1008);
    unsigned long long plain_length = 0;
    ASSERT_EQ(
        crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, packet.data() + 54,
                                                   1024, ad, sizeof ad, packet.data() + 30, raw_key.data()),
        0);
    // 8 bytes of client id, 4 of timeout, 4 of address count and 7 for one IPv4 entry make 23. The
    // port 5000 is 0x1388.
    const Bytes head(plain.begin(), plain.begin() + 23);
    EXPECT_EQ(head, Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // client id
                           0,    0,    0,    3,                             // timeout seconds
                           0,    0,    0,    1,                             // address count
                           1,    127,  0,    0,    1,    0x13, 0x88}));     // IPv4 127.0.0.1:5000
    for (int i = 0; i < 32; ++i) {
        // The random source had handed out 24 bytes for the nonce, so this key starts at 24 and
        // the next one, 32 bytes later, at 56.
        EXPECT_EQ(plain[23 + i], 24 + i) << "client-to-server key byte " << i;
        EXPECT_EQ(plain[55 + i], 56 + i) << "server-to-client key byte " << i;
    }
    // Both keys end at 23 + 32 + 32 = 87. The settings name no user data, so zeros run from there
    // to the end.
    for (std::size_t i = 87; i < plain.size(); ++i)
        ASSERT_EQ(plain[i], 0) << "user data and padding at " << i;
}

TEST(ConnectToken, RoundTripsIPv6AndRefusesBadLayouts) {
    nc::PrivateToken token;
    token.client_id = 9;
    token.timeout_seconds = 3;
    std::array<std::uint8_t, 16> ip{};
    ip[15] = 1;
    token.server_addresses = {SocketAddress::v6(ip, 7000), SocketAddress::v4(10, 0, 0, 1, 1)};
    token.client_to_server_key = key_of(1);
    const engine::net::NetcodeKey key(key_of(50));
    const nc::TokenNonce nonce{};
    // The two numbers are the protocol id 1 and the expiry 2. Neither is stored in the sealed
    // bytes, so the opener has to supply the same pair.
    const Bytes sealed = nc::encrypt_private_token(token, 1, 2, nonce, key);
    ASSERT_EQ(sealed.size(), 1024u);
    auto back = nc::decrypt_private_token(sealed, 1, 2, nonce, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, token);
    // The expiry is bound into the seal: a request that changes it cannot open the token.
    EXPECT_EQ(nc::decrypt_private_token(sealed, 1, 3, nonce, key).error(), NetcodeError::TokenAuthentication);
    EXPECT_EQ(nc::decrypt_private_token(sealed, 2, 2, nonce, key).error(), NetcodeError::TokenAuthentication);
    // A short input is reported by its size, not as a failed authentication.
    EXPECT_EQ(nc::decrypt_private_token(engine::net::ByteSpan(sealed).first(1023), 1, 2, nonce, key).error(),
              NetcodeError::TokenWrongSize);

    // The layout errors need unsealed bytes, because a changed sealed token would already fail to
    // authenticate.
    const Bytes plain = nc::write_private_token(token);
    struct Case {
        std::size_t at;
        std::uint8_t value;
        NetcodeError error;
    };
    // The address count fills bytes 12 to 15 and the first address type is byte 16. Counts of 0
    // and 33 fall outside 1 to 32, and 0xFF in byte 12 turns the count of 2 into 0xFF000002.
    for (const Case& c :
         {Case{15, 0, NetcodeError::TokenAddressCount}, Case{15, 33, NetcodeError::TokenAddressCount},
          Case{12, 0xFF, NetcodeError::TokenAddressCount},  // far beyond the token
          Case{16, 3, NetcodeError::TokenAddressType}}) {
        Bytes bad = plain;
        bad[c.at] = c.value;
        EXPECT_EQ(nc::read_private_token(bad).error(), c.error) << c.at;
    }
    // 32 addresses fit; the list may end anywhere but not before the keys and user data.
    token.server_addresses.assign(32, SocketAddress::v6(ip, 1));
    const Bytes full = nc::write_private_token(token);
    // The content takes 16 + 32 * 19 + 64 + 256 = 944 bytes, so even the longest address list
    // leaves 64 bytes of padding.
    ASSERT_EQ(full.size(), 1008u);
    EXPECT_EQ(nc::read_private_token(full).value(), token);
    // An IPv6 entry takes 19 bytes: type, 16 address bytes and port. Cutting at 943 removes the
    // last byte of user data, whereas a cut inside the padding would be accepted.
    EXPECT_EQ(nc::read_private_token(engine::net::ByteSpan(full).first(16 + 32 * 19 + 64 + 255)).error(),
              NetcodeError::TokenTooShort);
}

TEST(SealedPacket, NonceAndAssociatedDataAreMostSignificantFirst) {
    // The nonce has 12 bytes and the sequence 8, so four zero bytes come first.
    const auto nonce = nc::packet_nonce(0x0102030405060708ULL);
    EXPECT_EQ(Bytes(nonce.begin(), nonce.end()), Bytes({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // 13 bytes of version text, 8 of protocol id and the packet's prefix byte. With the prefix
    // included, the type and the sequence length are authenticated too.
    const auto ad = nc::packet_associated_data(0xA1A2A3A4A5A6A7A8ULL, 0x25);
    EXPECT_EQ(Bytes(ad.begin() + 13, ad.end()),
              Bytes({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0x25}));
    EXPECT_EQ(Bytes(ad.begin(), ad.begin() + 13), Bytes(nc::version_info.begin(), nc::version_info.end()));

    // Our seal equals libsodium's AEAD on the same nonce, associated data and body.
    const nc::Key key = key_of(7);
    const Bytes body{1, 2, 3, 4, 5};
    const Bytes packet = nc::seal_packet(nc::PacketType::Payload, 256, body, key, 0xA1A2A3A4A5A6A7A8ULL);
    // The prefix 0x25 holds the sequence length 2 in its high half and the payload type 5 in its
    // low half. The sequence 256 follows least significant byte first, unlike in the nonce.
    ASSERT_EQ(Bytes(packet.begin(), packet.begin() + 3), Bytes({0x25, 0x00, 0x01}));
    // The sealed body is the plain body plus a 16-byte tag.
    Bytes expected(body.size() + 16);
    unsigned long long n = 0;
    const auto nonce256 = nc::packet_nonce(256);
    crypto_aead_chacha20poly1305_ietf_encrypt(expected.data(), &n, body.data(), body.size(), ad.data(),
                                              ad.size(), nullptr, nonce256.data(), key.data());
    // The prefix and sequence travel in the clear; the rest must match libsodium byte for byte.
    // That holds only because the associated data above was built with the same protocol id and
    // the prefix 0x25.
    EXPECT_EQ(Bytes(packet.begin() + 3, packet.end()), expected);
}

TEST(SealedPacket, SequenceTakesTheFewestBytesLeastSignificantFirst) {
    struct Case {
        std::uint64_t sequence;
        Bytes head;  // prefix of a keep-alive, then the sequence bytes
    };
    // Sequence 0 still takes one byte. The high half of the prefix counts the bytes: 255 fits in
    // one (0x14), 256 needs two (0x24) and the largest value eight (0x84).
    for (const Case& c : {Case{0, {0x14, 0x00}}, Case{255, {0x14, 0xFF}}, Case{256, {0x24, 0x00, 0x01}},
                          Case{0x01020304, {0x44, 0x04, 0x03, 0x02, 0x01}},
                          Case{UINT64_MAX, {0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}) {
        const Bytes packet = nc::seal_packet(nc::PacketType::KeepAlive, c.sequence,
                                             nc::write_keep_alive({1, 2}), key_of(1), protocol_id);
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + static_cast<long>(c.head.size())), c.head)
            << c.sequence;
        // Opening has to read the sequence from the head first, since the nonce is derived from
        // it.
        auto opened = nc::open_packet(packet, key_of(1), protocol_id);
        ASSERT_TRUE(opened) << c.sequence;
        EXPECT_EQ(opened->sequence, c.sequence);
    }
}

TEST(SealedPacket, AnyFlippedBitWrongKeyOrWrongProtocolIsRefused) {
    const nc::Key client_to_server = key_of(1), server_to_client = key_of(2);
    const Bytes payload(40, 0x5A);
    const Bytes packet =
        nc::seal_packet(nc::PacketType::Payload, 1000, payload, client_to_server, protocol_id);
    // The untouched packet opens, so each refusal below is due to the one thing that was changed.
    ASSERT_TRUE(nc::open_packet(packet, client_to_server, protocol_id));
    // Covers the whole packet of 1 + 2 + 40 + 16 = 59 bytes. A flip in the prefix alters the
    // associated data, one in the sequence alters the nonce, and one in the body or tag breaks the
    // authentication directly.
    for (std::size_t i = 0; i < packet.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes tampered = packet;
            tampered[i] ^= static_cast<std::uint8_t>(1 << bit);
            ASSERT_FALSE(nc::open_packet(tampered, client_to_server, protocol_id))
                << "byte " << i << " bit " << bit;
        }
    }
    // A packet sealed for the other direction does not open.
    EXPECT_FALSE(nc::open_packet(packet, server_to_client, protocol_id));
    // The protocol id does not travel in a sealed packet; a mismatch shows through the associated
    // data.
    EXPECT_FALSE(nc::open_packet(packet, client_to_server, protocol_id + 1));
    // Lengths that no packet of the type can have are refused before decryption.
    EXPECT_FALSE(
        nc::open_packet(nc::seal_packet(nc::PacketType::KeepAlive, 1, payload, client_to_server, protocol_id),
                        client_to_server, protocol_id));
    // The prefix announces two sequence bytes, but one follows.
    EXPECT_FALSE(nc::open_packet(Bytes{0x15, 0x00}, client_to_server, protocol_id));
    EXPECT_FALSE(nc::open_packet(Bytes{}, client_to_server, protocol_id));
}

TEST(DeniedBody, ReasonsCustomTextAndErrors) {
    // Reasons 0 to 5 carry no text, so their body is the single reason byte.
    for (std::uint8_t r = 0; r <= 5; ++r) {
        const nc::Denied d{static_cast<nc::DeniedReason>(r), {}};
        auto bytes = nc::write_denied(d);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, Bytes{r});
        EXPECT_EQ(nc::read_denied(*bytes).value(), d);
    }
    const nc::Denied custom{nc::DeniedReason::Custom, "Wartung ü"};
    // The length counts UTF-8 bytes, not characters: nine characters give 10 because ü takes two.
    EXPECT_EQ(nc::write_denied(custom).value(),
              Bytes({6, 10, 'W', 'a', 'r', 't', 'u', 'n', 'g', ' ', 0xC3, 0xBC}));
    EXPECT_EQ(nc::read_denied(nc::write_denied(custom).value()).value(), custom);
    // The length is one byte, so 255 is the longest text: 1 + 1 + 255 = 257. One more byte is
    // refused instead of being cut off.
    EXPECT_EQ(nc::write_denied({nc::DeniedReason::Custom, std::string(255, 'x')}).value().size(), 257u);
    EXPECT_EQ(nc::write_denied({nc::DeniedReason::Custom, std::string(256, 'x')}).error(),
              NetcodeError::DeniedTextTooLong);
    EXPECT_EQ(nc::write_denied({static_cast<nc::DeniedReason>(7), {}}).error(),
              NetcodeError::InvalidDeniedReason);
    struct Case {
        Bytes body;
        NetcodeError error;
    };
    // The body must be used up exactly. {6} lacks its length byte and {6, 5, 'a'} promises five
    // bytes but brings one, while {1, 0} and {6, 1, 'a', 'b'} each have a byte left over.
    for (const Case& c :
         {Case{{7}, NetcodeError::InvalidDeniedReason}, Case{{}, NetcodeError::DeniedEmpty},
          Case{{6}, NetcodeError::DeniedTextPastEnd}, Case{{6, 5, 'a'}, NetcodeError::DeniedTextPastEnd},
          Case{{1, 0}, NetcodeError::DeniedTrailingBytes},
          Case{{6, 1, 'a', 'b'}, NetcodeError::DeniedTrailingBytes}})
        EXPECT_EQ(nc::read_denied(c.body).error(), c.error) << testing::PrintToString(c.body);
    // The texts the protocol document fixes.
    EXPECT_EQ(describe(NetcodeError::DeniedTextTooLong), "custom denied reason too long");
    EXPECT_EQ(describe(NetcodeError::InvalidDeniedReason), "invalid denied reason");
}

TEST(Bodies, FixedLayoutsMostSignificantByteFirst) {
    EXPECT_EQ(nc::write_keep_alive({0x01020304, 0x0A0B0C0D}), Bytes({1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D}));
    // The second four bytes are 0, 0, 1, 0, which read as 256; the opposite byte order would give
    // 65536.
    EXPECT_EQ(nc::read_keep_alive(Bytes{0, 0, 0, 9, 0, 0, 1, 0}).value().max_clients, 256u);
    EXPECT_EQ(nc::read_keep_alive(Bytes(7, 0)).error(), NetcodeError::KeepAliveWrongSize);

    nc::ChallengeBody challenge;
    challenge.token_sequence = 0x1122334455667788ULL;
    challenge.token.fill(0xC4);
    const Bytes body = nc::write_challenge(challenge);
    // 8 bytes of token sequence and 300 of sealed token, the latter being 284 bytes of plain text
    // and a 16-byte tag.
    ASSERT_EQ(body.size(), 308u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 9),
              Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xC4}));
    EXPECT_EQ(nc::read_challenge(body).value().token, challenge.token);
    EXPECT_EQ(nc::read_challenge(Bytes(body.begin(), body.end() - 1)).error(),
              NetcodeError::ChallengeWrongSize);

    // The challenge token opened with libsodium alone: client id, user data, zeros to 284 bytes.
    nc::ChallengeToken token{0x0102030405060708ULL, {}};
    token.user_data.fill(0x33);
    const nc::Key key = key_of(9);
    const auto sealed = nc::seal_challenge_token(token, 5, key);
    Bytes plain(284);
    unsigned long long n = 0;
    const auto nonce = nc::packet_nonce(5);
    // The token's own sequence number supplies the nonce, and no associated data is used.
    ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &n, nullptr, sealed.data(),
                                                        sealed.size(), nullptr, 0, nonce.data(), key.data()),
              0);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 9), Bytes({1, 2, 3, 4, 5, 6, 7, 8, 0x33}));
    // The user data fills bytes 8 to 263, so this is its last byte and 264 is the first byte of
    // padding.
    EXPECT_EQ(plain[263], 0x33);
    EXPECT_EQ(plain[264], 0);
    EXPECT_EQ(plain[283], 0);
    EXPECT_EQ(nc::open_challenge_token(sealed, 5, key).value().client_id, token.client_id);
    // Another sequence yields another nonce, so the tag no longer matches.
    EXPECT_EQ(nc::open_challenge_token(sealed, 6, key).error(), NetcodeError::ChallengeTokenAuthentication);
}

TEST(ReplayProtection, EachSequenceOnceWithinTheWindow) {
    nc::ReplayProtection replay;
    // Asking changes nothing; advance is what records a sequence as received.
    EXPECT_FALSE(replay.already_received(0));
    replay.advance(0);
    EXPECT_TRUE(replay.already_received(0));
    replay.advance(300);
    EXPECT_TRUE(replay.already_received(300));
    // 44 never arrived, but with 300 as the newest it lies 256 behind. Whether it came can no
    // longer be told, so it counts as received.
    EXPECT_TRUE(replay.already_received(44)) << "older than the window of 256";
    EXPECT_FALSE(replay.already_received(45)) << "the oldest sequence inside the window";
    // A jump ahead must not mark the skipped sequences, or packets that arrive out of order would
    // be lost.
    EXPECT_FALSE(replay.already_received(299));
    // Recording an older sequence fills its gap and leaves 300 as the newest.
    replay.advance(299);
    EXPECT_TRUE(replay.already_received(299));
    EXPECT_FALSE(replay.already_received(301));
}
