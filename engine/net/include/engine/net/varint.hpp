// The transport's own variable-length integers (the QUIC form: two length bits, then the value most
// significant byte first) and the compact LEB128 integers that start every message body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"

namespace engine::net {

inline constexpr std::uint64_t varint_max = (std::uint64_t{1} << 62) - 1;

// Bytes that value takes as a transport varint (1, 2, 4 or 8); 0 when it is too large.
std::size_t varint_size(std::uint64_t value);
// Appends value; fails with "value is too large for varint" above 2^62 − 1 and writes nothing then.
engine::Result<void, std::string> write_varint(Bytes& out, std::uint64_t value);
// Reads one transport varint; marks the reader failed when it runs past the end.
std::uint64_t read_varint(ByteReader& in);

// Unsigned LEB128 (seven bits per byte, least significant group first), as the game's records use.
void write_leb128(Bytes& out, std::uint64_t value);
// Reads an unsigned LEB128 integer of at most max_bits bits (32 or 64); an overlong or oversized value,
// or one that runs past the end, marks the reader failed.
std::uint64_t read_leb128(ByteReader& in, unsigned max_bits);

}  // namespace engine::net
