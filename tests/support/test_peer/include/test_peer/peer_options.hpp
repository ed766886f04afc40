// The peer program's command line: where play starts, how many bots join each player, and the join
// modes that let a test make the peer misbehave. A pure reader, so bad arguments are values, never exits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace test_peer {

enum class StartWorld { Overworld, Arena };

struct PeerOptions {
    StartWorld start = StartWorld::Overworld;
    // Bots spawned beside each joiner.
    std::uint32_t bots = 0;
    std::uint64_t seed = 0;
    std::uint32_t protocol_version = 5;
    // None: the Overworld map's own hash.
    std::optional<std::uint64_t> map_hash;
    bool silent_join = false;
    bool silent_handshake = false;
    bool help = false;
};

// The most bots one joiner brings; more would only slow the peer down.
inline constexpr std::uint32_t max_bots = 255;

// Reads the arguments after the program name. An option's value is the next argument or follows "=".
// An error is one line in English naming the option at fault; it never echoes more than 40 bytes of input.
engine::Result<PeerOptions, std::string> parse_peer_options(std::span<const std::string_view> args);

// The --help text: the options, the variables, and that these rules are the peer's, not a game server's.
std::string_view peer_usage();

}  // namespace test_peer
