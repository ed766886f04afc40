// Connection settings from the command line and the environment: the client's endpoint (server
// address, shared key, build id) and the server's settings. Every reader returns the value or one
// German line naming the option or variable at fault; no text ever holds the key's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/address.hpp"
#include "engine/net/netcode_key.hpp"
#include "engine/net/resolver.hpp"

namespace zandrel_network {

using engine::net::SocketAddress;

// One German message; its display and its diagnostic form are the message alone.
class ConfigError {
  public:
    explicit ConfigError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    const std::string& display() const { return message_; }
    const std::string& debug() const { return message_; }
    friend bool operator==(const ConfigError&, const ConfigError&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ConfigError& e) { return out << e.message_; }

  private:
    std::string message_;
};

// The 32-byte key that client and server share; its bytes never leave the networking layer.
using engine::net::NetcodeKey;

// The key from 64 hex digits; a wrong length or a non-hex byte is a German line that names `source`
// (the variable or the file the text came from) and counts characters, never echoing them.
engine::Result<NetcodeKey, ConfigError> key_from_hex(std::string_view source, std::string_view text);

struct Unset {
    friend bool operator==(Unset, Unset) { return true; }
};
// What a lookup yields for one variable: unset, a text value, or an error.
using LookupValue = std::variant<Unset, std::string, ConfigError>;
using Lookup = std::function<LookupValue(std::string_view name)>;

// Reads the process environment; a value that is not valid UTF-8 is an error naming the variable.
LookupValue process_env(std::string_view name);
// The same judgement of a raw value read elsewhere (none: unset).
LookupValue lookup_value(std::string_view name, std::optional<std::string> raw);

// Where the local-play key comes from when no key is set and the address is a loopback one.
using LocalKeySource = std::function<engine::Result<NetcodeKey, ConfigError>()>;
// The deployment's local-play key: 64 hex digits in the file "netcode_local.key" beside the program
// (the same file serves a local server). The program itself holds no key.
engine::Result<NetcodeKey, ConfigError> local_play_key();
// Reads a local-play key file: a regular file of at most local_key_file_limit bytes that neither group
// nor others may read (as ssh insists for its keys). Every error names the file.
inline constexpr std::size_t local_key_file_limit = 4096;
engine::Result<NetcodeKey, ConfigError> read_local_key_file(const std::filesystem::path& path);

using engine::net::ResolveError;
using engine::net::Resolver;
using engine::net::system_resolver;

// The value of --server (as the next argument or after "="), at most once; arguments[0] is the program.
engine::Result<std::optional<std::string>, ConfigError> server_flag(
    const std::vector<std::string>& arguments);
// A literal ip:port with a port other than 0.
engine::Result<SocketAddress, ConfigError> parse_address(std::string_view source, std::string_view raw);
// A literal or a host name; resolved addresses are taken IPv4 first, otherwise in the resolver's order.
engine::Result<SocketAddress, ConfigError> resolve_server(std::string_view source, std::string_view raw,
                                                          const Resolver& resolver = system_resolver);
// ZANDREL_BUILD_ID sanitised: at most 40 of [0-9A-Za-z._-], else "unknown".
engine::Result<std::string, ConfigError> build_id_from(const Lookup& lookup);

struct ClientEndpoint {
    std::string build_id = "unknown";
    SocketAddress server = SocketAddress::v4(127, 0, 0, 1, 5000);
    NetcodeKey netcode_key;
    std::uint64_t map_hash = 0;

    static engine::Result<ClientEndpoint, ConfigError> from_lookup(
        const std::optional<std::string>& server_option, const Lookup& lookup,
        const LocalKeySource& local_key = local_play_key, const Resolver& resolver = system_resolver);
    static engine::Result<ClientEndpoint, ConfigError> from_env(
        const std::optional<std::string>& server_option);

    // Every field, the key as "NetcodeKey(<hidden>)".
    friend std::ostream& operator<<(std::ostream& out, const ClientEndpoint& e);
};

inline constexpr std::uint32_t max_clients_limit = 256;

struct ServerSettings {
    std::string build_id = "unknown";
    SocketAddress bind = SocketAddress::v4(127, 0, 0, 1, 5000);
    std::uint32_t max_clients = 128;
    NetcodeKey netcode_key;
    std::uint64_t map_hash = 0;

    static engine::Result<ServerSettings, ConfigError> from_lookup(
        const Lookup& lookup, const LocalKeySource& local_key = local_play_key);
    static engine::Result<ServerSettings, ConfigError> from_env();

    // Every field, the key as "NetcodeKey(<hidden>)".
    friend std::ostream& operator<<(std::ostream& out, const ServerSettings& s);
};

// The game's 64-bit protocol identifier, compared by the secure connection's handshake. A deployment
// may change it; client and server must agree.
inline constexpr std::uint64_t default_protocol_id = 0x5155494C4C4D0001ULL;

}  // namespace zandrel_network
