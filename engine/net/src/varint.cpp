// Transport varints and LEB128 integers with every length and overflow bounded.
#include "engine/net/varint.hpp"

namespace engine::net {

std::size_t varint_size(std::uint64_t value) {
    if (value < (1u << 6)) return 1;
    if (value < (1u << 14)) return 2;
    if (value < (std::uint64_t{1} << 30)) return 4;
    if (value <= varint_max) return 8;
    return 0;
}

engine::Result<void, std::string> write_varint(Bytes& out, std::uint64_t value) {
    const std::size_t size = varint_size(value);
    if (size == 0) return engine::Err(std::string("value is too large for varint"));
    std::uint64_t tagged = value;
    if (size == 2) tagged |= std::uint64_t{1} << 14;
    if (size == 4) tagged |= std::uint64_t{2} << 30;
    if (size == 8) tagged |= std::uint64_t{3} << 62;
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(tagged >> (8 * i)));
    return {};
}

std::uint64_t read_varint(ByteReader& in) {
    const std::uint8_t first = in.u8();
    if (!in.ok()) return 0;
    const std::size_t size = std::size_t{1} << (first >> 6);
    std::uint64_t value = first & 0x3F;
    for (std::size_t i = 1; i < size; ++i) value = (value << 8) | in.u8();
    return in.ok() ? value : 0;
}

void write_leb128(Bytes& out, std::uint64_t value) {
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(byte);
    } while (value != 0);
}

std::uint64_t read_leb128(ByteReader& in, unsigned max_bits) {
    const unsigned max_bytes = (max_bits + 6) / 7;
    // The last byte may only hold the bits that are left of the integer's width.
    const unsigned last_bits = max_bits - 7 * (max_bytes - 1);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < max_bytes; ++i) {
        const std::uint8_t byte = in.u8();
        if (!in.ok()) return 0;
        if (i == max_bytes - 1 && (byte >> last_bits) != 0) {
            in.fail();
            return 0;
        }
        value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0) return value;
    }
    in.fail();
    return 0;
}

}  // namespace engine::net
