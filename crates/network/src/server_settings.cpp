// The game server's settings: bind address, client limit, key and build id.
#include <fmt/format.h>

#include <algorithm>

#include "engine/core/debug_text.hpp"
#include "engine/core/utf8.hpp"
#include "key.hpp"

namespace zandrel_network {

using detail::fail;

// Reads bind address, client limit, key and build id in that order, and the first error ends the
// reading. An unset bind address or client limit keeps its default. The address must be known
// before the key, since whether it is loopback is passed to key_for.
engine::Result<ServerSettings, ConfigError> ServerSettings::from_lookup(const Lookup& lookup,
                                                                        const LocalKeySource& local_key) {
    SocketAddress bind = SocketAddress::v4(127, 0, 0, 1, 5000);
    const LookupValue bind_value = lookup("ZANDREL_BIND");
    if (const auto* e = std::get_if<ConfigError>(&bind_value)) return engine::Err(*e);
    if (const auto* text = std::get_if<std::string>(&bind_value)) {
        auto r = parse_address("ZANDREL_BIND", *text);
        if (!r) return engine::Err(r.error());
        bind = *r;
    }

    std::uint32_t max_clients = 128;
    const LookupValue clients_value = lookup("ZANDREL_MAX_CLIENTS");
    if (const auto* e = std::get_if<ConfigError>(&clients_value)) return engine::Err(*e);
    if (const auto* raw = std::get_if<std::string>(&clients_value)) {
        std::string_view digits = engine::utf8::trim(*raw);
        // Exactly one plus sign is dropped: "+5" reads as 5, while "++5", "+" and "-5" are refused
        // as not being whole numbers.
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return fail(fmt::format("{}: '{}' ist keine ganze Zahl", "ZANDREL_MAX_CLIENTS",
                                    engine::shown_value(*raw)));
        // Saturating: any number past the limit is refused as too many, however long it is.
        std::uint64_t value = 0;
        // The cap of 1048576 applies after each digit, so the next step reaches at most 10485769
        // and cannot overflow.
        for (char c : digits)
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 1u << 20);
        if (value == 0)
            return fail(
                fmt::format("{}: 0 Clients wären ein Server, in den niemand kommt", "ZANDREL_MAX_CLIENTS"));
        if (value > max_clients_limit) {
            // Below the cap the number is exact and prints without leading zeros, so "0300" shows
            // as 300. At the cap the real value is lost, so the digits are shown as typed.
            const std::string shown = value < (1u << 20) ? std::to_string(value) : std::string(digits);
            return fail(fmt::format(
                "{}: {} ist zu viel, Quillmere Netcode lässt höchstens {} Clients gleichzeitig zu",
                "ZANDREL_MAX_CLIENTS", shown, max_clients_limit));
        }
        max_clients = static_cast<std::uint32_t>(value);
    }

    // The message is built before the call, whether or not it ends up being needed.
    auto key = detail::key_for(
        lookup, bind.is_loopback(), local_key,
        fmt::format("Schlüssel fehlt: der Server soll an {} binden (nicht nur lokal), dafür muss {} "
                    "gesetzt sein (64 Hex-Zeichen, erzeugen mit `openssl rand -hex 32`)",
                    bind.to_string(), detail::key_variable));
    if (!key) return engine::Err(key.error());
    auto build_id = build_id_from(lookup);
    if (!build_id) return engine::Err(build_id.error());
    // The last value is map_hash, which no setting supplies here.
    return ServerSettings{*build_id, bind, max_clients, *key, 0};
}

engine::Result<ServerSettings, ConfigError> ServerSettings::from_env() { return from_lookup(process_env); }

// The key goes through its own stream operator, which prints a placeholder; writing its bytes here
// would put the key into logs.
std::ostream& operator<<(std::ostream& out, const ServerSettings& s) {
    return out << "ServerSettings { build_id: " << s.build_id << ", bind: " << s.bind.to_string()
               << ", max_clients: " << s.max_clients << ", netcode_key: " << s.netcode_key
               << ", map_hash: " << s.map_hash << " }";
}

}  // namespace zandrel_network
