// Why the networking layer refused bytes or could not write them: one kind per cause, so callers can
// branch on it, each with the fixed English text that logs and tests show.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace engine::net {

// The secure connection's tokens, request and sealed packets.
enum class NetcodeError : std::uint8_t {
    TokenTooShort,
    TokenAddressCount,
    TokenAddressType,
    TokenWrongSize,
    TokenAuthentication,
    RequestWrongSize,
    NotARequest,
    RequestWrongVersion,
    EmptyPacket,
    InvalidPacketType,
    InvalidSequenceBytes,
    PacketTooShort,
    PacketLengthForType,
    PacketAuthentication,
    InvalidDeniedReason,
    DeniedTextTooLong,
    DeniedEmpty,
    DeniedTextPastEnd,
    DeniedTrailingBytes,
    ChallengeWrongSize,
    KeepAliveWrongSize,
    ChallengeTokenAuthentication,
};

// Transport packets and their varints.
enum class TransportError : std::uint8_t {
    VarintTooLarge,
    ShortHeader,
    CompressedPacket,
    UnknownPacketType,
    AcksOnlyWithBody,
    InvalidFragment,
    CompressedFragment,
    FragmentPastEnd,
    MalformedGroup,
    NoMessages,
};

// Message bodies: the kind number in front and the layer's own messages.
enum class MessageError : std::uint8_t {
    UnknownKind,
    MalformedProtocolCheck,
    MalformedInputMessage,
    InvalidInputRecord,
    MalformedTimeSync,
};

// Which registry of the server's protocol check differs from ours.
enum class RegistryMismatch : std::uint8_t { Messages, Components, Channels };

std::string_view describe(NetcodeError error);
std::string_view describe(TransportError error);
std::string_view describe(MessageError error);
std::string_view describe(RegistryMismatch error);

inline std::ostream& operator<<(std::ostream& out, NetcodeError e) { return out << describe(e); }
inline std::ostream& operator<<(std::ostream& out, TransportError e) { return out << describe(e); }
inline std::ostream& operator<<(std::ostream& out, MessageError e) { return out << describe(e); }
inline std::ostream& operator<<(std::ostream& out, RegistryMismatch e) { return out << describe(e); }

}  // namespace engine::net
