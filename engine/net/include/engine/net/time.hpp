// Time as the networking layer sees it: whole nanoseconds on a steady clock that the caller injects.
#pragma once

#include <chrono>

namespace engine::net {

// An instant on the caller's steady clock; only differences between instants carry meaning.
using Instant = std::chrono::nanoseconds;
using Duration = std::chrono::nanoseconds;

}  // namespace engine::net
