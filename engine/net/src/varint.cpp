// Transport varints with every length bounded.
#include "engine/net/varint.hpp"

namespace engine::net {

std::size_t varint_size(std::uint64_t value) {
    if (value < (1u << 6)) return 1;
    if (value < (1u << 14)) return 2;
    if (value < (std::uint64_t{1} << 30)) return 4;
    if (value <= varint_max) return 8;
    return 0;
}

engine::Result<void, TransportError> write_varint(Bytes& out, std::uint64_t value) {
    const std::size_t size = varint_size(value);
    if (size == 0) return engine::Err(TransportError::VarintTooLarge);
    // The length code sits in the top two bits of the first byte: 0, 1, 2, 3 for 1, 2, 4, 8 bytes.
    const std::uint64_t code = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    ByteWriter(out).big_endian(value | code << (8 * size - 2), size);
    return {};
}

std::uint64_t read_varint(ByteReader& in) {
    const std::uint8_t first = in.u8();
    if (!in.ok()) return 0;
    const std::size_t size = std::size_t{1} << (first >> 6);
    const std::uint64_t low = in.big_endian(size - 1);
    return in.ok() ? (std::uint64_t{first & 0x3Fu} << (8 * (size - 1))) | low : 0;
}

}  // namespace engine::net
