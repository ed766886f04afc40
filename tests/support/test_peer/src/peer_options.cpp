// Reads the peer program's command line into PeerOptions.
#include "test_peer/peer_options.hpp"

#include <charconv>

namespace test_peer {

namespace {

// At most this much of an argument is repeated in an error line.
constexpr std::size_t shown_limit = 40;

std::string shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, shown_limit)) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte >= 0x20 && byte < 0x7f) ? c : '?';
    }
    if (text.size() > shown_limit) out += "...";
    return out;
}

template <class T>
std::optional<T> parse_number(std::string_view text, int base) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    T value{};
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

engine::Result<PeerOptions, std::string> parse_peer_options(std::span<const std::string_view> args) {
    PeerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> inline_value;
        if (name.starts_with("--")) {
            if (const auto eq = name.find('='); eq != std::string_view::npos) {
                inline_value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        const auto flag = [&](bool& target) -> engine::Result<bool, std::string> {
            if (inline_value) return engine::Err("option " + shown(name) + " takes no value");
            target = true;
            return true;
        };
        const auto value = [&]() -> engine::Result<std::string_view, std::string> {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) return engine::Err("option " + shown(name) + " needs a value");
            return args[++i];
        };

        if (name == "--help" || name == "-h") {
            if (auto r = flag(options.help); !r) return engine::Err(r.error());
        } else if (name == "--silent-join") {
            if (auto r = flag(options.silent_join); !r) return engine::Err(r.error());
        } else if (name == "--silent-handshake") {
            if (auto r = flag(options.silent_handshake); !r) return engine::Err(r.error());
        } else if (name == "--start") {
            auto v = value();
            if (!v) return engine::Err(v.error());
            if (*v == "overworld")
                options.start = StartWorld::Overworld;
            else if (*v == "arena")
                options.start = StartWorld::Arena;
            else
                return engine::Err("--start: '" + shown(*v) + "' is neither overworld nor arena");
        } else if (name == "--bots") {
            auto v = value();
            if (!v) return engine::Err(v.error());
            const auto n = parse_number<std::uint32_t>(*v, 10);
            if (!n || *n > max_bots)
                return engine::Err("--bots: '" + shown(*v) + "' is not a whole number from 0 to " +
                                   std::to_string(max_bots));
            options.bots = *n;
        } else if (name == "--seed") {
            auto v = value();
            if (!v) return engine::Err(v.error());
            const auto n = parse_number<std::uint64_t>(*v, 10);
            if (!n) return engine::Err("--seed: '" + shown(*v) + "' is not a whole number below 2^64");
            options.seed = *n;
        } else if (name == "--protocol-version") {
            auto v = value();
            if (!v) return engine::Err(v.error());
            const auto n = parse_number<std::uint32_t>(*v, 10);
            if (!n)
                return engine::Err("--protocol-version: '" + shown(*v) +
                                   "' is not a whole number below 2^32");
            options.protocol_version = *n;
        } else if (name == "--map-hash") {
            auto v = value();
            if (!v) return engine::Err(v.error());
            const auto n = parse_number<std::uint64_t>(*v, 16);
            if (!n)
                return engine::Err("--map-hash: '" + shown(*v) + "' is not a hexadecimal number below 2^64");
            options.map_hash = *n;
        } else {
            return engine::Err("unknown option '" + shown(args[i]) + "' (see --help)");
        }
    }
    return options;
}

std::string_view peer_usage() {
    return R"(zandrel_test_peer: a stand-in game server for local play and tests.
These are the peer's own rules, not those of the game server.

Options:
  --start overworld|arena   where joiners start (default overworld)
  --bots N                  bots beside each joiner, 0 to 255 (default 0)
  --seed S                  seed of the bots' and the arena's choices (default 0)
  --protocol-version V      answer joins as a server of this version (default 5)
  --map-hash H              answer joins as a server of this map hash, hexadecimal (default: the Overworld's)
  --silent-join             accept connections but never answer a join request
  --silent-handshake        answer no packet at all
  --help                    this text

Environment:
  ZANDREL_BIND              address to listen on, loopback only (default 127.0.0.1:5000)
  ZANDREL_MAX_CLIENTS       most clients at once, 1 to 256 (default 128)
  ZANDREL_NETCODE_KEY       64 hex digits; on loopback the file netcode_local.key beside the program
  ZANDREL_BUILD_ID          build id sent to clients (default "unknown")
)";
}

}  // namespace test_peer
