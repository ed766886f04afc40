// The transport's own variable-length integers: the QUIC form, two length bits, then the value most
// significant byte first. (Message bodies use LEB128, which the shared byte reader and writer carry.)
#pragma once

#include <cstdint>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"

namespace engine::net {

inline constexpr std::uint64_t varint_max = (std::uint64_t{1} << 62) - 1;

// Bytes that value takes as a transport varint (1, 2, 4 or 8); 0 when it is too large.
std::size_t varint_size(std::uint64_t value);
// Appends value; fails above 2^62 − 1 and writes nothing then.
engine::Result<void, TransportError> write_varint(Bytes& out, std::uint64_t value);
// Reads one transport varint; marks the reader failed when it runs past the end.
std::uint64_t read_varint(ByteReader& in);

}  // namespace engine::net
