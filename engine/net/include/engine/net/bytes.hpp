// The networking layer's names for the shared byte writer and reader of engine/core, which its packet
// codecs use with fixed-width integers most significant byte first.
#pragma once

#include "engine/core/bytes.hpp"

namespace engine::net {

using engine::ByteReader;
using engine::Bytes;
using engine::ByteSpan;
using engine::ByteWriter;

}  // namespace engine::net
