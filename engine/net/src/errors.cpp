// The text of every error kind of the networking layer.
#include "engine/net/errors.hpp"

namespace engine::net {

// Maps each error kind of the secure connection, transport, message and registry layers to a fixed
// English text. The four overloads are chosen by the enum's type, so a caller can pass an error
// straight from a failed result, as ClientConnection does when it logs a registry mismatch. Each
// returns a view of a string literal, which needs no allocation and stays valid for the whole run.
// Each switch is followed by a general text for values that match no case.
std::string_view describe(NetcodeError error) {
    switch (error) {
        // Reported when the opened private token ends before its last field; a sealed token of the
        // wrong length gives TokenWrongSize instead.
        case NetcodeError::TokenTooShort:
            return "connect token is too short";
        case NetcodeError::TokenAddressCount:
            return "connect token has an invalid number of server addresses";
        case NetcodeError::TokenAddressType:
            return "connect token has an unknown address type";
        case NetcodeError::TokenWrongSize:
            return "connect token has the wrong size";
        case NetcodeError::TokenAuthentication:
            return "connect token failed authentication";
        case NetcodeError::RequestWrongSize:
            return "connection request has the wrong size";
        case NetcodeError::NotARequest:
            return "not a connection request";
        case NetcodeError::RequestWrongVersion:
            return "connection request has the wrong version";
        case NetcodeError::EmptyPacket:
            return "empty packet";
        case NetcodeError::InvalidPacketType:
            return "invalid packet type";
        case NetcodeError::InvalidSequenceBytes:
            return "invalid sequence byte count";
        case NetcodeError::PacketTooShort:
            return "packet is too short";
        // Found before decryption, from the type in the prefix and the length of the sealed part.
        case NetcodeError::PacketLengthForType:
            return "packet length does not fit its type";
        case NetcodeError::PacketAuthentication:
            return "packet failed authentication";
        case NetcodeError::InvalidDeniedReason:
            return "invalid denied reason";
        case NetcodeError::DeniedTextTooLong:
            return "custom denied reason too long";
        // Comes from a denied body without even a reason byte. One that ends inside its custom
        // text gives DeniedTextPastEnd.
        case NetcodeError::DeniedEmpty:
            return "denied packet is empty";
        case NetcodeError::DeniedTextPastEnd:
            return "denied reason text runs past the packet";
        case NetcodeError::DeniedTrailingBytes:
            return "denied packet has trailing bytes";
        case NetcodeError::ChallengeWrongSize:
            return "challenge has the wrong size";
        case NetcodeError::KeepAliveWrongSize:
            return "keep-alive has the wrong size";
        // Covers both a challenge token that does not decrypt and one whose decrypted fields
        // cannot be read.
        case NetcodeError::ChallengeTokenAuthentication:
            return "challenge token failed authentication";
    }
    // The switch has no default, so compilers that check enum switches can warn about a new
    // enumerator without a case. Until it gets one, it is described by this line.
    return "unknown secure connection error";
}

std::string_view describe(TransportError error) {
    switch (error) {
        case TransportError::VarintTooLarge:
            return "value is too large for varint";
        case TransportError::ShortHeader:
            return "transport packet is shorter than its header";
        case TransportError::CompressedPacket:
            return "compressed transport packets are not used";
        case TransportError::UnknownPacketType:
            return "unknown transport packet type";
        case TransportError::AcksOnlyWithBody:
            return "acknowledgement packet has a body";
        case TransportError::InvalidFragment:
            return "invalid fragment";
        case TransportError::CompressedFragment:
            return "compressed fragments are not used";
        case TransportError::FragmentPastEnd:
            return "fragment runs past the packet";
        case TransportError::MalformedGroup:
            return "malformed message group";
        case TransportError::NoMessages:
            return "message packet without messages";
    }
    return "unknown transport error";
}

std::string_view describe(MessageError error) {
    switch (error) {
        case MessageError::UnknownKind:
            return "unknown message kind";
        case MessageError::MalformedProtocolCheck:
            return "malformed protocol check";
        case MessageError::MalformedInputMessage:
            return "malformed input message";
        case MessageError::InvalidInputRecord:
            return "input message holds an invalid input record";
        case MessageError::MalformedTimeSync:
            return "malformed time sync message";
    }
    return "unknown message error";
}

// The texts are written from the client's side: they name the registry that differs from the
// server's.
std::string_view describe(RegistryMismatch error) {
    switch (error) {
        case RegistryMismatch::Messages:
            return "protocol check failed: the message registry differs from the server's";
        case RegistryMismatch::Components:
            return "protocol check failed: the component registry differs from the server's";
        case RegistryMismatch::Channels:
            return "protocol check failed: the channel registry differs from the server's";
    }
    // Still says that the check failed, without naming a registry.
    return "protocol check failed";
}

}  // namespace engine::net
