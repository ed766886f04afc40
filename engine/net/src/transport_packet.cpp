// Transport packet writing and the bounded reader.
#include "engine/net/transport_packet.hpp"

#include "engine/net/varint.hpp"

namespace engine::net {

// Turns transport packets into bytes and back. Writing starts with a fixed header, then an
// optional fragment, then message groups that run to the end of the packet; templates give owned
// and referring packets the same layout. The size functions count the same fields as the writers,
// so a change to one must be matched in the other and in the reader. Reading checks each count,
// index and length against the limits or the bytes left before using it, and returns a specific
// error at the first failure.
std::size_t fragment_size_for(std::size_t packet_size_limit) {
    if (packet_size_limit <= fragment_overhead_bytes + 1) return 0;
    const std::size_t room = packet_size_limit - fragment_overhead_bytes;
    std::size_t s = room - 1;
    while (s > 0 && s + varint_size(s) > room) --s;
    return s;
}

std::size_t wire_message_size(bool with_id, std::size_t body_size) {
    // Three bytes are the marker and a 16-bit id; without an id only the marker is written. A
    // 10-byte body with an id takes 3 + 10 bytes plus its length prefix.
    return (with_id ? 3 : 1) + varint_size(body_size) + body_size;
}

void write_transport_header(Bytes& out, const TransportHeader& header) {
    ByteWriter w(out);
    w.u8(static_cast<std::uint8_t>(header.type));
    w.u16(header.packet_id);
    w.u16(header.last_received);
    w.u32(header.ack_bits);
    w.u32(header.tick);
}

namespace {

// Owned and referring packets are written alike.
template <class Fragment>
std::size_t fragment_size_on_wire(const Fragment& f) {
    // The fixed 2 is the message id. Only index 0 carries the compression byte, so the first
    // fragment has one byte more of overhead.
    return varint_size(f.channel) + 2 + varint_size(f.index) + varint_size(f.count) + (f.index == 0 ? 1 : 0) +
           varint_size(f.bytes.size()) + f.bytes.size();
}

template <class Group>
void write_groups(Bytes& out, const std::vector<Group>& groups) {
    ByteWriter w(out);
    for (const Group& g : groups) {
        (void)write_varint(out, g.channel);
        w.u8(static_cast<std::uint8_t>(g.messages.size()));
        for (const auto& m : g.messages) {
            if (m.id) {
                w.u8(1);
                w.u16(*m.id);
            } else {
                w.u8(0);
            }
            (void)write_varint(out, m.body.size());
            w.bytes(m.body);
        }
    }
}

bool read_groups(ByteReader& r, const TransportLimits& limits, std::vector<MessageGroup>& groups) {
    // No group count is written, so groups are read until the bytes run out. An empty remainder
    // succeeds with no groups, and the caller decides whether that is acceptable.
    while (r.ok() && r.remaining() > 0) {
        MessageGroup g;
        const std::uint64_t channel = read_varint(r);
        const std::uint8_t count = r.u8();
        // The channel is compared at full width before narrowing; otherwise 65536 would become
        // channel 0 and pass.
        if (!r.ok() || channel >= limits.channel_count || count == 0) return false;
        g.channel = static_cast<std::uint16_t>(channel);
        for (std::uint8_t i = 0; i < count; ++i) {
            WireMessage m;
            const std::uint8_t marker = r.u8();
            if (marker == 1) {
                m.id = r.u16();
            } else if (marker != 0) {
                return false;
            }
            const std::uint64_t length = read_varint(r);
            // Checking against the remaining bytes first keeps a huge claimed length from being
            // narrowed or allocated. A zero length passes, so empty messages are valid here.
            if (!r.ok() || length > r.remaining()) return false;
            ByteSpan body = r.take(static_cast<std::size_t>(length));
            m.body.assign(body.begin(), body.end());
            g.messages.push_back(std::move(m));
        }
        if (!r.ok()) return false;
        groups.push_back(std::move(g));
    }
    return r.ok();
}

template <class Packet>
std::size_t packet_size(const Packet& packet) {
    std::size_t size = transport_header_bytes;
    if (packet.fragment) size += fragment_size_on_wire(*packet.fragment);
    for (const auto& g : packet.groups) {
        size += varint_size(g.channel) + 1;
        for (const auto& m : g.messages) size += wire_message_size(m.id.has_value(), m.body.size());
    }
    return size;
}

template <class Packet>
Bytes write_packet(const Packet& packet) {
    Bytes out;
    // Byte by byte the packet would grow its buffer a handful of times; one allocation is enough.
    out.reserve(packet_size(packet));
    write_transport_header(out, packet.header);
    // The presence of a fragment decides what is written, while the reader goes by the header
    // type, so the caller must keep the two in agreement.
    if (packet.fragment) {
        const auto& f = *packet.fragment;
        ByteWriter w(out);
        (void)write_varint(out, f.channel);
        w.u16(f.message_id);
        (void)write_varint(out, f.index);
        (void)write_varint(out, f.count);
        if (f.index == 0) w.u8(f.compression);
        (void)write_varint(out, f.bytes.size());
        w.bytes(f.bytes);
    }
    write_groups(out, packet.groups);
    return out;
}

}  // namespace

std::size_t fragment_wire_size(const WireFragmentRef& fragment) { return fragment_size_on_wire(fragment); }

Bytes write_transport_packet(const TransportPacket& packet) { return write_packet(packet); }
Bytes write_transport_packet(const TransportPacketRef& packet) { return write_packet(packet); }

engine::Result<TransportPacket, TransportError> read_transport_packet(ByteSpan bytes,
                                                                      const TransportLimits& limits) {
    ByteReader r(bytes);
    TransportPacket p;
    const std::uint8_t type = r.u8();
    p.header.packet_id = r.u16();
    p.header.last_received = r.u16();
    p.header.ack_bits = r.u32();
    p.header.tick = r.u32();
    // One check covers all five header reads, and it precedes the type switch, so a truncated
    // packet reports a short header whatever its type byte.
    if (!r.ok()) return engine::Err(TransportError::ShortHeader);
    switch (type) {
        case 0:
            p.header.type = TransportPacketType::Messages;
            break;
        case 1:
            p.header.type = TransportPacketType::Fragment;
            break;
        case 4:
            p.header.type = TransportPacketType::AcksOnly;
            break;
        case 2:
        case 3:
            return engine::Err(TransportError::CompressedPacket);
        default:
            return engine::Err(TransportError::UnknownPacketType);
    }
    if (p.header.type == TransportPacketType::AcksOnly) {
        if (r.remaining() != 0) return engine::Err(TransportError::AcksOnlyWithBody);
        return p;
    }
    if (p.header.type == TransportPacketType::Fragment) {
        WireFragment f;
        const std::uint64_t channel = read_varint(r);
        f.message_id = r.u16();
        const std::uint64_t index = read_varint(r);
        const std::uint64_t count = read_varint(r);
        // The receiver indexes its channels and fragment slots with these values directly, so the
        // bounds must hold here. With a count of 3, only indexes 0 to 2 pass.
        if (!r.ok() || channel >= limits.channel_count || count == 0 || count > limits.max_fragments ||
            index >= count)
            return engine::Err(TransportError::InvalidFragment);
        f.channel = static_cast<std::uint16_t>(channel);
        f.index = static_cast<std::uint32_t>(index);
        f.count = static_cast<std::uint32_t>(count);
        if (f.index == 0) {
            f.compression = r.u8();
            if (f.compression != 0) return engine::Err(TransportError::CompressedFragment);
        }
        const std::uint64_t length = read_varint(r);
        // Reassembly takes an empty slot to mean a fragment has not arrived, so a zero-length
        // fragment must be refused.
        if (!r.ok() || length == 0 || length > r.remaining())
            return engine::Err(TransportError::FragmentPastEnd);
        ByteSpan body = r.take(static_cast<std::size_t>(length));
        f.bytes.assign(body.begin(), body.end());
        p.fragment = std::move(f);
    }
    // Groups may follow a fragment in the same packet, but only a message packet is required to
    // have at least one.
    if (!read_groups(r, limits, p.groups)) return engine::Err(TransportError::MalformedGroup);
    if (p.header.type == TransportPacketType::Messages && p.groups.empty())
        return engine::Err(TransportError::NoMessages);
    return p;
}

}  // namespace engine::net
