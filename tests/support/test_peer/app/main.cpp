// zandrel_test_peer: the game-server peer as a program on real UDP, for local play and smoke tests. It
// serves joiners from its own simulation at 60 ticks a second until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/debug_text.hpp"
#include "engine/core/log.hpp"
#include "engine/net/socket.hpp"
#include "test_peer/peer_options.hpp"
#include "test_peer/test_peer.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

// One line whatever the message quotes: control characters and stray bytes escaped as the client does.
int fail(std::string_view message) {
    const std::string line = "Error: " + engine::escape_control_characters(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

// The peer answers only on this machine: the address is checked before the key is looked for, so a
// wider address is refused for what it is, not for a missing key.
engine::Result<void, std::string> check_bind_is_loopback() {
    const auto value = zandrel_network::process_env("ZANDREL_BIND");
    if (const auto* e = std::get_if<zandrel_network::ConfigError>(&value)) return engine::Err(e->message());
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return {};
    auto address = zandrel_network::parse_address("ZANDREL_BIND", *text);
    if (!address) return engine::Err(address.error().message());
    if (!address->is_loopback())
        return engine::Err("ZANDREL_BIND: " + address->to_string() +
                           " is not a loopback address; the test peer listens on 127.0.0.1 or [::1] only");
    return {};
}

std::uint64_t unix_seconds() { return static_cast<std::uint64_t>(std::time(nullptr)); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto options = test_peer::parse_peer_options(args);
    if (!options) return fail(options.error());
    if (options->help) {
        const std::string_view usage = test_peer::peer_usage();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    if (auto bind = check_bind_is_loopback(); !bind) return fail(bind.error());
    auto settings = zandrel_network::ServerSettings::from_env();
    if (!settings) return fail(settings.error().message());

    auto socket = engine::net::UdpSocket::bind(settings->bind);
    if (!socket)
        return fail("ZANDREL_BIND: cannot listen on " + settings->bind.to_string() + ": " + socket.error());

    test_peer::NetcodeServerConfig config(settings->netcode_key);
    config.protocol_id = zandrel_network::default_protocol_id;
    config.max_clients = settings->max_clients;
    test_peer::GameOptions game;
    game.protocol_version = options->protocol_version;
    game.map_hash = options->map_hash.value_or(zandrel_subzandrel::world_map::MAP_HASH);
    game.silent_join = options->silent_join;
    game.silent_handshake = options->silent_handshake;
    game.start = options->start;
    game.bots = options->bots;
    game.seed = options->seed;
    auto peer = test_peer::TestPeer::create_game(config, std::move(*socket), game);
    if (!peer) return fail("the test peer could not start (see the lines above)");

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    engine::log::info("test_peer", "listening on {} ({}, {} bots per joiner, at most {} clients)",
                      peer->server().address().to_string(),
                      options->start == test_peer::StartWorld::Arena ? "arena" : "overworld", options->bots,
                      settings->max_clients);

    // Fixed 60 Hz ticks against the steady clock; a late tick is caught up, a long stall is not.
    using clock = std::chrono::steady_clock;
    constexpr engine::Duration tick{16'666'667};
    const auto start = clock::now();
    auto next = start;
    while (stop_requested == 0) {
        const auto now = clock::now();
        if (now < next) {
            std::this_thread::sleep_for(std::min<clock::duration>(next - now, std::chrono::milliseconds(2)));
            continue;
        }
        peer->update(std::chrono::duration_cast<engine::net::Instant>(now - start), unix_seconds(), 0);
        next += tick;
        if (clock::now() - next > std::chrono::milliseconds(250)) next = clock::now();
    }
    engine::log::info("test_peer", "stopped");
    return 0;
}
