// The client's endpoint: the --server option, literal and resolved server addresses, and the key and
// build id that go with them.
#include <fmt/format.h>

#include "engine/core/debug_text.hpp"
#include "engine/core/utf8.hpp"
#include "key.hpp"

namespace zandrel_network {

using detail::fail;

engine::Result<std::optional<std::string>, ConfigError> server_flag(
    const std::vector<std::string>& arguments) {
    std::optional<std::string> value;
    // Both spellings of the option report here, so "--server a --server=b" counts as a duplicate,
    // even with equal values.
    const auto found = [&](std::string v) -> engine::Result<void, ConfigError> {
        if (value) return fail(fmt::format("{} ist doppelt angegeben", "--server"));
        value = std::move(v);
        return {};
    };
    // Index 0 is skipped as the program's own name. Arguments that are not this option are
    // ignored.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--server") {
            if (i + 1 >= arguments.size())
                return fail(fmt::format("{} braucht einen Wert (host:port)", "--server"));
            // The increment consumes the value, so the loop does not look at it again as an option
            // of its own.
            if (auto r = found(arguments[++i]); !r) return engine::Err(r.error());
        } else if (a.starts_with("--server=")) {
            // The prefix "--server=" is 9 characters long. With nothing after it the value is an
            // empty string, which still counts as given.
            if (auto r = found(a.substr(9)); !r) return engine::Err(r.error());
        }
    }
    return value;
}

engine::Result<SocketAddress, ConfigError> parse_address(std::string_view source, std::string_view raw) {
    const auto address = SocketAddress::parse(engine::utf8::trim(raw));
    if (!address)
        return fail(fmt::format("{}: '{}' ist keine Adresse der Form ip:port (z. B. 0.0.0.0:5000)", source,
                                engine::shown_value(raw)));
    if (address->port == 0)
        return fail(
            fmt::format("{}: Port 0 ist nicht erlaubt, gebraucht wird ein fester Port (z. B. 5000)", source));
    return *address;
}

engine::Result<SocketAddress, ConfigError> resolve_server(std::string_view source, std::string_view raw,
                                                          const Resolver& resolver) {
    const std::string_view trimmed = engine::utf8::trim(raw);
    // A literal address never reaches the resolver. It is passed on to parse_address only for the
    // port check.
    if (const auto literal = SocketAddress::parse(trimmed))
        return parse_address(source, literal->to_string());
    auto resolved = resolver(trimmed);
    if (!resolved) {
        return fail(
            fmt::format("{}: '{}' ist keine Adresse der Form host:port oder lässt sich nicht auflösen ({})",
                        source, engine::shown_value(trimmed), resolved.error().text()));
    }
    std::vector<SocketAddress> ordered;
    for (const SocketAddress& a : *resolved)
        if (a.is_v4()) ordered.push_back(a);
    for (const SocketAddress& a : *resolved)
        if (!a.is_v4()) ordered.push_back(a);
    if (ordered.empty())
        return fail(fmt::format("{}: '{}' hat keine Adresse", source, engine::shown_value(trimmed)));
    return parse_address(source, ordered.front().to_string());
}

engine::Result<ClientEndpoint, ConfigError> ClientEndpoint::from_lookup(
    const std::optional<std::string>& server_option, const Lookup& lookup, const LocalKeySource& local_key,
    const Resolver& resolver) {
    // The variable is read even when the option is given, so a lookup error is reported in either
    // case.
    const LookupValue server_value = lookup("ZANDREL_SERVER");
    if (const auto* e = std::get_if<ConfigError>(&server_value)) return engine::Err(*e);
    SocketAddress server = SocketAddress::v4(127, 0, 0, 1, 5000);
    if (server_option) {
        auto r = resolve_server("--server", *server_option, resolver);
        if (!r) return engine::Err(r.error());
        server = *r;
    } else if (const auto* text = std::get_if<std::string>(&server_value)) {
        auto r = resolve_server("ZANDREL_SERVER", *text, resolver);
        if (!r) return engine::Err(r.error());
        server = *r;
    }
    // The test uses the resolved address, so a host name that resolves to loopback may use the
    // local key too.
    auto key = detail::key_for(
        lookup, server.is_loopback(), local_key,
        fmt::format("Schlüssel fehlt: der Server {} liegt nicht auf diesem Rechner, dafür muss {} "
                    "gesetzt sein (derselbe Schlüssel wie am Server, 64 Hex-Zeichen)",
                    server.to_string(), detail::key_variable));
    if (!key) return engine::Err(key.error());
    auto build_id = build_id_from(lookup);
    if (!build_id) return engine::Err(build_id.error());
    // The map hash starts as 0. connect_client copies whatever the endpoint holds at that time
    // into the pending join.
    return ClientEndpoint{*build_id, server, *key, 0};
}

engine::Result<ClientEndpoint, ConfigError> ClientEndpoint::from_env(
    const std::optional<std::string>& server_option) {
    return from_lookup(server_option, process_env);
}

std::ostream& operator<<(std::ostream& out, const ClientEndpoint& e) {
    return out << "ClientEndpoint { build_id: " << e.build_id << ", server: " << e.server.to_string()
               << ", netcode_key: " << e.netcode_key << ", map_hash: " << e.map_hash << " }";
}

}  // namespace zandrel_network
