// Join messages in the compact encoding, their decoder's error texts, and the player's rejection texts.
#include "zandrel_network/join.hpp"

#include <fmt/format.h>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_network {

using zandrel_world_data::WireError;
using zandrel_world_data::WireReader;
using zandrel_world_data::WireWriter;

namespace {

// JoinRequest and JoinRejected are written to bytes and read back here, and a rejection is put
// into words for the player. The bytes carry no field names, so each encoder and its decoder must
// agree on order and width. A decoder stops at the first read that fails, names the type it was
// reading, and also refuses bytes left over at the end.
engine::Unexpected<JoinDecodeError> expected(const WireError& error, std::string_view what) {
    return engine::Err(
        JoinDecodeError{fmt::format("{}, expected {}", zandrel_world_data::describe(error.kind), what)});
}

engine::Unexpected<JoinDecodeError> trailing(std::string_view what) {
    return engine::Err(JoinDecodeError{fmt::format("trailing bytes after {}", what)});
}

}  // namespace

// The order is protocol version, map hash, build id, character. A change here has to be made in
// decode_join_request as well, and peers built without it can no longer read the message
// correctly.
engine::net::Bytes encode_join_request(const JoinRequest& request) {
    engine::net::Bytes out;
    WireWriter w(out);
    w.write_u32(request.protocol_version);
    w.write_u64(request.map_hash);
    w.write_text(request.build_id);
    zandrel_world_data::encode(w, request.character_id);
    return out;
}

engine::Result<JoinRequest, JoinDecodeError> decode_join_request(engine::net::ByteSpan bytes) {
    constexpr std::string_view what = "struct JoinRequest";
    WireReader r(bytes);
    auto version = r.read_u32();
    if (!version) return expected(version.error(), what);
    auto map_hash = r.read_u64();
    if (!map_hash) return expected(map_hash.error(), what);
    auto build_id = r.read_text();
    if (!build_id) return expected(build_id.error(), what);
    auto character = zandrel_world_data::decode<zandrel_world_data::identity::CharacterId>(r);
    if (!character) return expected(character.error(), what);
    // A longer message is refused even if all fields could be read, so extra fields cannot be
    // appended without breaking older readers.
    if (r.remaining() != 0) return trailing(what);
    return JoinRequest{*version, *map_hash, std::move(*build_id), std::move(*character)};
}

engine::net::Bytes encode_join_rejected(const JoinRejected& rejected) {
    engine::net::Bytes out;
    WireWriter w(out);
    // Index 0 stands for ProtocolVersion with a 32-bit value, index 1 for MapHash with a 64-bit
    // one. The else branch relies on there being just these two: with any other alternative
    // std::get would throw.
    if (const auto* v = std::get_if<RejectReason::ProtocolVersion>(&rejected.reason.value)) {
        w.write_variant_index(0);
        w.write_u32(v->server);
    } else {
        w.write_variant_index(1);
        w.write_u64(std::get<RejectReason::MapHash>(rejected.reason.value).server);
    }
    return out;
}

engine::Result<JoinRejected, JoinDecodeError> decode_join_rejected(engine::net::ByteSpan bytes) {
    WireReader r(bytes);
    // Empty input is caught first so that the error names the struct. Past this point a missing
    // index is reported against the enum.
    if (r.remaining() == 0) return expected(WireError{}, "struct JoinRejected");
    auto index = r.read_variant_index(2);
    if (!index) {
        // The failed read gives back an error and not the number, so a second reader starts again
        // at the first byte to fetch it for the message. An index of 2, the first one out of
        // range, is then named as such.
        if (index.error().kind == zandrel_world_data::WireErrorKind::InvalidValue) {
            WireReader again(bytes);
            const auto raw = again.read_u32();
            return engine::Err(JoinDecodeError{
                fmt::format("invalid value: variant index {}, expected variant identifier", raw ? *raw : 0)});
        }
        return expected(index.error(), "enum RejectReason");
    }
    // The ProtocolVersion here is only a starting value, and both branches below replace it.
    JoinRejected out{RejectReason{RejectReason::ProtocolVersion{}}};
    if (*index == 0) {
        constexpr std::string_view what = "struct variant RejectReason::ProtocolVersion";
        auto server = r.read_u32();
        if (!server) return expected(server.error(), what);
        out.reason.value = RejectReason::ProtocolVersion{*server};
    } else {
        constexpr std::string_view what = "struct variant RejectReason::MapHash";
        auto server = r.read_u64();
        if (!server) return expected(server.error(), what);
        out.reason.value = RejectReason::MapHash{*server};
    }
    if (r.remaining() != 0) return trailing("struct JoinRejected");
    return out;
}

// Only the server's map hash is known here, and it is padded to 16 hex digits: 0x2a is shown as
// 000000000000002a.
std::string rejection_text(const RejectReason& reason, std::uint32_t client_protocol_version) {
    if (const auto* map = std::get_if<RejectReason::MapHash>(&reason.value)) {
        return fmt::format(
            "Andere Karte als der Server (Server: {:016x}). Bitte scripts/play.sh ausführen; hilft das "
            "nicht, ist der "
            "Server veraltet",
            map->server);
    }
    const std::uint32_t server = std::get<RejectReason::ProtocolVersion>(reason.value).server;
    // The higher number tells which side is newer. With server 5 and client 4 the player is asked
    // to update, with server 3 and client 4 the text says that the server must be rebuilt.
    if (server > client_protocol_version) {
        return fmt::format(
            "Client veraltet, bitte scripts/play.sh ausführen (Client: Protokoll {}, Server: {})",
            client_protocol_version, server);
    }
    return fmt::format(
        "Server veraltet: er läuft mit Protokoll {}, dieser Client mit {}. Der Server muss erst neu gebaut "
        "werden",
        server, client_protocol_version);
}

// Ordered and reliable delivery matters because send_join_when_connected sends the request once
// and then drops its data, so nothing at that level could repeat it.
engine::net::ChannelSettings join_channel_settings() {
    return {engine::net::ChannelMode::OrderedReliable, engine::net::Duration(0), 1.5f,
            engine::net::Duration(0), 1.0f};
}

}  // namespace zandrel_network
