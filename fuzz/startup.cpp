// Arbitrary command lines and environments through the client's start-up (fake gamepads, no name
// lookups): it either succeeds or ends with exactly one printable line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/startup/startup.hpp"

namespace {

// Fields separated by NUL bytes. The first byte says how many fields are arguments (mod 8) and whether the
// local-play key and the gamepads are there; the remaining fields alternate variable name and value.
struct Parsed {
    std::vector<std::string> arguments{"zandrel_client"};
    std::map<std::string, std::string> env;
    bool local_key = true;
    bool gamepads = true;
};

Parsed parse(const std::uint8_t* data, std::size_t size) {
    Parsed p;
    if (size == 0) return p;
    const std::uint8_t control = data[0];
    p.local_key = (control & 0x10) == 0;
    p.gamepads = (control & 0x20) == 0;
    std::vector<std::string> fields{std::string()};
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(data[i]));
    }
    const std::size_t argument_count = control & 0x07;
    std::size_t i = 0;
    for (; i < fields.size() && i < argument_count; ++i) p.arguments.push_back(fields[i]);
    for (; i + 1 < fields.size(); i += 2) p.env[fields[i]] = fields[i + 1];
    return p;
}

bool one_printable_line(const std::string& line) {
    if (line.rfind("Error: ", 0) != 0 || line.back() != '\n') return false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0) return false;  // C1 controls
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Parsed p = parse(data, size);
    zandrel_client::startup::StartupSources sources;
    // Past the readers, start-up loads the embedded documents and content, the same work for every input
    // and a hundred times the readers' cost. Only the bare control byte (defaults, gamepads either way)
    // assembles everything; any longer input meets an unreadable configuration right after the readers.
    if (size > 1) sources.config_toml = "=";
    sources.local_key = [&p]() -> engine::Result<zandrel_network::NetcodeKey, zandrel_network::ConfigError> {
        if (!p.local_key) return engine::Err(zandrel_network::ConfigError("kein Schlüssel"));
        return zandrel_network::key_from_hex("fuzz", std::string(64, 'e'));
    };
    sources.resolver = [](std::string_view host_port)
        -> engine::Result<std::vector<engine::net::SocketAddress>, engine::net::ResolveError> {
        if (host_port.size() % 2 == 0) return engine::Err(engine::net::ResolveError{});
        return std::vector{engine::net::SocketAddress::v4(10, 1, 2, 3, 4000)};
    };
    auto pads = std::make_shared<zandrel_client::controller::FakeGamepadBackend>();
    if (!p.gamepads) pads->open_error = "pads \n\x1b failed";
    const engine::EnvLookup env = [&p](std::string_view name) -> std::optional<std::string> {
        const auto found = p.env.find(std::string(name));
        if (found == p.env.end()) return std::nullopt;
        return found->second;
    };
    const auto started = zandrel_client::startup::run_startup(p.arguments, env, 99, sources, pads);
    if (!started && !one_printable_line(zandrel_client::startup::error_line(started.error()))) std::abort();
    return 0;
}
