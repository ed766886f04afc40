// Readers of the connection settings: command-line option, environment, key, addresses and build id.
#include "zandrel_network/config.hpp"

#include <fmt/format.h>
#include <netdb.h>
#include <sodium.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/utf8.hpp"
#include "engine/net/platform.hpp"
#include "text.hpp"

namespace zandrel_network {
namespace {

constexpr std::string_view key_variable = "ZANDREL_NETCODE_KEY";

engine::Unexpected<ConfigError> fail(std::string message) {
    return engine::Err(ConfigError(std::move(message)));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The key for an address: the configured one, or the local-play key for a loopback address.
engine::Result<NetcodeKey, ConfigError> key_for(const LookupValue& value, bool loopback,
                                                const LocalKeySource& local_key, const std::string& missing) {
    if (const auto* text = std::get_if<std::string>(&value)) return NetcodeKey::from_hex(*text);
    if (loopback) return local_key();
    return fail(missing);
}

}  // namespace

NetcodeKey::~NetcodeKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

bool operator==(const NetcodeKey& a, const NetcodeKey& b) {
    return sodium_memcmp(a.bytes_.data(), b.bytes_.data(), NetcodeKey::size) == 0;
}

std::array<std::uint8_t, 32> netcode_key_bytes(const NetcodeKey& key) { return key.bytes_; }

engine::Result<NetcodeKey, ConfigError> NetcodeKey::from_hex(std::string_view raw) {
    const std::string_view trimmed = engine::utf8::trim(raw);
    if (trimmed.size() != 2 * size) {
        return fail(
            fmt::format("{}: erwartet 64 Hex-Zeichen (32 Byte, z. B. von `openssl rand -hex 32`), gefunden "
                        "{} Zeichen",
                        key_variable, text::count_characters(trimmed)));
    }
    std::array<std::uint8_t, size> bytes{};
    for (std::size_t i = 0; i < size; ++i) {
        const int high = hex_digit(trimmed[2 * i]);
        const int low = hex_digit(trimmed[2 * i + 1]);
        if (high < 0 || low < 0) {
            sodium_memzero(bytes.data(), bytes.size());
            return fail(
                fmt::format("{}: enthält Zeichen, die keine Hex-Ziffern (0-9, a-f) sind", key_variable));
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    NetcodeKey key(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return key;
}

LookupValue process_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return Unset{};
    std::string text(value);
    if (!engine::utf8::is_valid(text))
        return ConfigError(fmt::format("{}: der Wert ist kein gültiger Text (UTF-8)", name));
    return text;
}

engine::Result<NetcodeKey, ConfigError> local_play_key() {
    const auto directory = engine::net::program_directory();
    const std::filesystem::path path =
        directory ? *directory / "netcode_local.key" : std::filesystem::path("netcode_local.key");
    std::ifstream file(path);
    if (!file) {
        return fail(
            fmt::format("Schlüssel für lokales Spiel fehlt: {} ist nicht lesbar; {} setzen oder die Datei "
                        "anlegen (64 Hex-Zeichen, z. B. von `openssl rand -hex 32`)",
                        path.string(), key_variable));
    }
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    auto key = NetcodeKey::from_hex(text);
    sodium_memzero(text.data(), text.size());
    return key;
}

engine::Result<std::vector<SocketAddress>, std::string> system_resolver(std::string_view host_port) {
    const std::size_t colon = host_port.rfind(':');
    if (colon == std::string_view::npos) return engine::Err(std::string("invalid socket address"));
    std::string host(host_port.substr(0, colon));
    const std::string port_text(host_port.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string::npos || std::stoul(port_text) > 65535)
        return engine::Err(std::string("invalid port value"));
    const auto port = static_cast<std::uint16_t>(std::stoul(port_text));
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0) return engine::Err(std::string(gai_strerror(status)));
    std::vector<SocketAddress> out;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        SocketAddress address;
        if (a->ai_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            address.family = SocketAddress::Family::V4;
            std::memcpy(address.ip.data(), &v4->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            address.family = SocketAddress::Family::V6;
            std::memcpy(address.ip.data(), &v6->sin6_addr, 16);
        } else {
            continue;
        }
        address.port = port;
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    ::freeaddrinfo(found);
    return out;
}

engine::Result<std::optional<std::string>, ConfigError> server_flag(
    const std::vector<std::string>& arguments) {
    std::optional<std::string> value;
    const auto found = [&](std::string v) -> engine::Result<void, ConfigError> {
        if (value) return fail(fmt::format("{} ist doppelt angegeben", "--server"));
        value = std::move(v);
        return {};
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--server") {
            if (i + 1 >= arguments.size())
                return fail(fmt::format("{} braucht einen Wert (host:port)", "--server"));
            if (auto r = found(arguments[++i]); !r) return engine::Err(r.error());
        } else if (a.starts_with("--server=")) {
            if (auto r = found(a.substr(9)); !r) return engine::Err(r.error());
        }
    }
    return value;
}

engine::Result<SocketAddress, ConfigError> parse_address(std::string_view source, std::string_view raw) {
    const auto address = SocketAddress::parse(engine::utf8::trim(raw));
    if (!address)
        return fail(
            fmt::format("{}: '{}' ist keine Adresse der Form ip:port (z. B. 0.0.0.0:5000)", source, raw));
    if (address->port == 0)
        return fail(
            fmt::format("{}: Port 0 ist nicht erlaubt, gebraucht wird ein fester Port (z. B. 5000)", source));
    return *address;
}

engine::Result<SocketAddress, ConfigError> resolve_server(std::string_view source, std::string_view raw,
                                                          const Resolver& resolver) {
    const std::string_view trimmed = engine::utf8::trim(raw);
    if (const auto literal = SocketAddress::parse(trimmed))
        return parse_address(source, literal->to_string());
    auto resolved = resolver(trimmed);
    if (!resolved) {
        return fail(
            fmt::format("{}: '{}' ist keine Adresse der Form host:port oder lässt sich nicht auflösen ({})",
                        source, trimmed, resolved.error()));
    }
    std::vector<SocketAddress> ordered;
    for (const SocketAddress& a : *resolved)
        if (a.is_v4()) ordered.push_back(a);
    for (const SocketAddress& a : *resolved)
        if (!a.is_v4()) ordered.push_back(a);
    if (ordered.empty()) return fail(fmt::format("{}: '{}' hat keine Adresse", source, trimmed));
    return parse_address(source, ordered.front().to_string());
}

engine::Result<std::string, ConfigError> build_id_from(const Lookup& lookup) {
    const LookupValue value = lookup("ZANDREL_BUILD_ID");
    if (const auto* e = std::get_if<ConfigError>(&value)) return engine::Err(*e);
    const auto* raw = std::get_if<std::string>(&value);
    if (raw == nullptr) return std::string("unknown");
    std::string kept;
    for (char c : engine::utf8::trim(*raw)) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_';
        if (!allowed) continue;
        kept.push_back(c);
        if (kept.size() == 40) break;
    }
    return kept.empty() ? std::string("unknown") : kept;
}

engine::Result<ClientEndpoint, ConfigError> ClientEndpoint::from_lookup(
    const std::optional<std::string>& server_option, const Lookup& lookup, const LocalKeySource& local_key,
    const Resolver& resolver) {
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
    const LookupValue key_value = lookup(key_variable);
    if (const auto* e = std::get_if<ConfigError>(&key_value)) return engine::Err(*e);
    auto key =
        key_for(key_value, server.is_loopback(), local_key,
                fmt::format("Schlüssel fehlt: der Server {} liegt nicht auf diesem Rechner, dafür muss {} "
                            "gesetzt sein (derselbe Schlüssel wie am Server, 64 Hex-Zeichen)",
                            server.to_string(), key_variable));
    if (!key) return engine::Err(key.error());
    auto build_id = build_id_from(lookup);
    if (!build_id) return engine::Err(build_id.error());
    return ClientEndpoint{*build_id, server, *key, 0};
}

engine::Result<ClientEndpoint, ConfigError> ClientEndpoint::from_env(
    const std::optional<std::string>& server_option) {
    return from_lookup(server_option, process_env);
}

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
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return fail(fmt::format("{}: '{}' ist keine ganze Zahl", "ZANDREL_MAX_CLIENTS", *raw));
        // Saturating: any number past the limit is refused as too many, however long it is.
        std::uint64_t value = 0;
        for (char c : digits)
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 1u << 20);
        if (value == 0)
            return fail(
                fmt::format("{}: 0 Clients wären ein Server, in den niemand kommt", "ZANDREL_MAX_CLIENTS"));
        if (value > max_clients_limit) {
            const std::string shown = value < (1u << 20) ? std::to_string(value) : std::string(digits);
            return fail(fmt::format(
                "{}: {} ist zu viel, Quillmere Netcode lässt höchstens {} Clients gleichzeitig zu",
                "ZANDREL_MAX_CLIENTS", shown, max_clients_limit));
        }
        max_clients = static_cast<std::uint32_t>(value);
    }

    const LookupValue key_value = lookup(key_variable);
    if (const auto* e = std::get_if<ConfigError>(&key_value)) return engine::Err(*e);
    auto key =
        key_for(key_value, bind.is_loopback(), local_key,
                fmt::format("Schlüssel fehlt: der Server soll an {} binden (nicht nur lokal), dafür muss {} "
                            "gesetzt sein (64 Hex-Zeichen, erzeugen mit `openssl rand -hex 32`)",
                            bind.to_string(), key_variable));
    if (!key) return engine::Err(key.error());
    auto build_id = build_id_from(lookup);
    if (!build_id) return engine::Err(build_id.error());
    return ServerSettings{*build_id, bind, max_clients, *key, 0};
}

engine::Result<ServerSettings, ConfigError> ServerSettings::from_env() { return from_lookup(process_env); }

}  // namespace zandrel_network
