// Reads the peer program's command line into PeerOptions.
#include "test_peer/peer_options.hpp"

#include <charconv>
#include <cstdint>

#include "engine/core/debug_text.hpp"

namespace test_peer {

namespace {

// An argument as an error line repeats it: at most 200 characters, control characters escaped.
std::string shown(std::string_view text) {
    // The text is cut before it is escaped, so an escape sequence is never split in half. The
    // result can therefore be longer than the cut text.
    return engine::escape_control_characters(engine::shown_value(text));
}

// The whole text must be one number. from_chars skips no blanks and takes no plus sign, and it
// reports overflow of T as an error, so " 5", "+5" and a value too large for T all give nullopt.
template <class T>
std::optional<T> parse_number(std::string_view text, int base) {
    // from_chars does not accept a 0x prefix itself, so it is removed here: "0x1F" is read as
    // "1F", which is 31. A bare "0x" becomes empty and is refused below.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    T value{};
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it cannot use and still reports success, so "12x"
    // yields 12 with end at the x. Comparing end with the end of the text refuses it.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Arguments are read left to right and the first error ends the parse. A repeated option
// overwrites its earlier value, and --help does not stop the loop, so a bad option after it is
// still an error.
engine::Result<PeerOptions, std::string> parse_peer_options(std::span<const std::string_view> args) {
    PeerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> inline_value;
        if (name.starts_with("--")) {
            // Only the first '=' splits, and only after "--". "--seed=" gives a present but empty
            // value, which is then refused as a number, while "-h=1" stays whole and ends as an
            // unknown option.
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
        // An inline value wins. Otherwise the next argument is consumed by advancing the loop's
        // own i, so the loop does not read it again as an option. It is taken whatever it looks
        // like: in "--bots --help" the value is "--help".
        const auto value = [&]() -> engine::Result<std::string_view, std::string> {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) return engine::Err("option " + shown(name) + " needs a value");
            return args[++i];
        };

        // Reads the value into `target`, refusing anything that is not a number up to `most`.
        const auto number = [&]<class T>(T& target, int base, T most,
                                         std::string_view wanted) -> engine::Result<bool, std::string> {
            auto v = value();
            if (!v) return engine::Err(v.error());
            const auto n = parse_number<T>(*v, base);
            // T comes from both the target and the limit, so their types must agree. Where `most`
            // is the largest value of T, only the overflow check in parse_number can refuse a
            // large number. The name is printed unescaped because it has already matched a known
            // option.
            if (!n || *n > most)
                return engine::Err(std::string(name) + ": '" + shown(*v) + "' is not " + std::string(wanted));
            target = *n;
            return true;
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
            if (auto r = number(options.bots, 10, max_bots, "a whole number from 0 to 255"); !r)
                return engine::Err(r.error());
        } else if (name == "--seed") {
            if (auto r = number(options.seed, 10, UINT64_MAX, "a whole number below 2^64"); !r)
                return engine::Err(r.error());
        } else if (name == "--protocol-version") {
            if (auto r = number(options.protocol_version, 10, UINT32_MAX, "a whole number below 2^32"); !r)
                return engine::Err(r.error());
        } else if (name == "--map-hash") {
            // The hash is read into a plain 64-bit local because number() deduces its type from
            // the target. map_hash keeps its default unless the value parses.
            std::uint64_t hash = 0;
            if (auto r = number(hash, 16, UINT64_MAX, "a hexadecimal number below 2^64"); !r)
                return engine::Err(r.error());
            options.map_hash = hash;
        } else {
            // Shows the argument as typed, including any "=value" that was split off from name. No
            // value has been consumed in this branch, so i still points at it.
            return engine::Err("unknown option '" + shown(args[i]) + "' (see --help)");
        }
    }
    return options;
}

// The limits and defaults in this text are written by hand, so a change to PeerOptions or max_bots
// has to be repeated here.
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
