// A one-axis position component with its wire codec, for the prediction and interpolation tests.
#pragma once

#include <cstring>
#include <string>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"

namespace one_axis {

struct Pos {
    float x = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
};

inline void encode_pos(const Pos& p, engine::net::Bytes& out) {
    std::uint32_t bits;
    std::memcpy(&bits, &p.x, 4);
    engine::net::ByteWriter(out).u32_le(bits);
}

inline engine::Result<Pos, std::string> decode_pos(engine::net::ByteSpan bytes, std::size_t& offset) {
    if (bytes.size() - offset < 4) return engine::Err(std::string("the input ended early"));
    Pos p;
    std::memcpy(&p.x, bytes.data() + offset, 4);
    offset += 4;
    return p;
}

}  // namespace one_axis
