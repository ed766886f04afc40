// Arbitrary lookup tables through the game server's settings reader (settings within their limits or one
// valid UTF-8 line, neither ever showing the key's text), and arbitrary command lines through the peer
// program's option reader (options within their limits or one line without control characters echoing
// little input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/debug_text.hpp"
#include "engine/core/utf8.hpp"
#include "test_peer/peer_options.hpp"
#include "zandrel_network/config.hpp"

namespace {

using zandrel_network::ConfigError;
using zandrel_network::LookupValue;

// The first byte says whether a local-play key exists (bit 0) or the rest is a command line (bit 1); then
// NUL-separated values, handed out in the
// order the reader first asks for a variable (a name asked again gets the same value). A value's first
// byte picks unset, text or a lookup error, so every variable meets every kind without guessing names.
struct Table {
    bool local_key = true;
    std::vector<std::string> values;
    std::map<std::string, LookupValue, std::less<>> given;

    LookupValue operator()(std::string_view name) {
        if (const auto found = given.find(name); found != given.end()) return found->second;
        LookupValue value = zandrel_network::Unset{};
        if (given.size() < values.size()) {
            const std::string& v = values[given.size()];
            const std::string_view rest = v.empty() ? std::string_view() : std::string_view(v).substr(1);
            switch (v.empty() ? 0 : static_cast<unsigned char>(v[0]) % 3) {
                case 0:
                    break;
                case 1:
                    value = zandrel_network::lookup_value(name, std::string(rest));
                    break;
                default:
                    value = ConfigError(std::string(name) + ": lesen fehlgeschlagen");
                    break;
            }
        }
        given.emplace(std::string(name), value);
        return value;
    }
};

Table parse(const std::uint8_t* data, std::size_t size) {
    Table t;
    if (size == 0) return t;
    t.local_key = (data[0] & 1) == 0;
    t.values.emplace_back();
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            t.values.emplace_back();
        else
            t.values.back().push_back(static_cast<char>(data[i]));
    }
    return t;
}

// A key-like text (16 hex digits or more, which no message holds by itself) that no other value
// holds (a message may rightly echo those).
bool shows_key(const Table& t, std::string_view text) {
    const auto found = t.given.find(std::string_view("ZANDREL_NETCODE_KEY"));
    if (found == t.given.end()) return false;
    const auto* key = std::get_if<std::string>(&found->second);
    if (key == nullptr) return false;
    const std::string_view digits = engine::utf8::trim(*key);
    if (digits.size() < 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos ||
        text.find(digits) == std::string_view::npos)
        return false;
    for (const auto& [name, value] : t.given) {
        const auto* other = std::get_if<std::string>(&value);
        if (name != found->first && other != nullptr && other->find(digits) != std::string::npos)
            return false;
    }
    return true;
}

// The peer's reader repeats at most 200 characters of an argument, with control characters and stray
// bytes escaped, so its line is valid UTF-8 without a control character.
void check_peer_options(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const auto options = test_peer::parse_peer_options(views);
    if (options) {
        if (options->bots > test_peer::max_bots) std::abort();
        return;
    }
    const std::string& line = options.error();
    if (line.empty() || !engine::utf8::is_valid(line)) std::abort();
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) std::abort();
    // Two arguments at most, each cut to its limit with every character escaped to at most six bytes
    // ("\u{9f}") and followed by its length, in a wording of less than 200 bytes: any longer line repeats
    // more of the input than it may.
    constexpr std::size_t most_per_argument = engine::shown_value_limit * 6 + 32;
    if (line.size() > 2 * most_per_argument + 200) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Table table = parse(data, size);
    if (size != 0 && (data[0] & 2) != 0) {
        check_peer_options(table.values);
        return 0;
    }
    const bool local_key = table.local_key;
    const auto settings = zandrel_network::ServerSettings::from_lookup(
        [&table](std::string_view name) { return table(name); },
        [local_key]() -> engine::Result<zandrel_network::NetcodeKey, ConfigError> {
            if (!local_key) return engine::Err(ConfigError("netcode_local.key: fehlt"));
            return zandrel_network::key_from_hex("netcode_local.key", std::string(64, 'a'));
        });
    if (settings) {
        if (settings->max_clients == 0 || settings->max_clients > zandrel_network::max_clients_limit)
            std::abort();
        if (settings->bind.port == 0) std::abort();
        // Only a loopback server may fall back on the local-play key.
        const auto key = table.given.find(std::string_view("ZANDREL_NETCODE_KEY"));
        const bool key_given = key != table.given.end() && std::holds_alternative<std::string>(key->second);
        if (!settings->bind.is_loopback() && !key_given) std::abort();
        const std::string& id = settings->build_id;
        if (id.empty() || id.size() > 40 ||
            id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "abcdefghijklmnopqrstuvwxyz._-") != std::string::npos)
            std::abort();
        std::ostringstream shown;
        shown << *settings;
        if (shows_key(table, shown.str())) std::abort();
    } else {
        const std::string& line = settings.error().message();
        if (line.empty() || !engine::utf8::is_valid(line) || shows_key(table, line)) std::abort();
    }
    return 0;
}
