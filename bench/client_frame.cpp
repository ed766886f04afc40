// Cost of one whole client frame: the client app as the program assembles it (headless window and
// renderer), joined to the game-server peer on the in-memory link, with 1, 16 or 64 characters (the
// joiner and the peer's bots) in the Overworld or an arena. Only the client's frame is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/state.hpp"
#include "engine/net/client.hpp"
#include "engine/net/random.hpp"
#include "engine/net/socket.hpp"
#include "ratio.hpp"
#include "test_peer/test_peer.hpp"
#include "zandrel_client/app/assembly.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/startup/startup.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_network/connection.hpp"
#include "zandrel_network/protocol.hpp"
#include "zandrel_world_data/identity.hpp"

namespace {

using engine::net::Instant;
using Clock = std::chrono::steady_clock;
using zandrel_client::session::ClientScreen;
using zandrel_client::session::ClientSession;

constexpr engine::Duration kFrame{16'666'667};
constexpr std::uint64_t kUnixSeconds = 1'800'000'000;
// Ten seconds of game: every size measures these same frames after the same warm-up.
constexpr std::int64_t kMeasuredFrames = 600;
const engine::net::SocketAddress kServer = engine::net::SocketAddress::v4(127, 0, 0, 1, 5000);

engine::net::NetcodeKey random_key() {
    engine::net::netcode::Key bytes;
    engine::net::secure_random().fill(bytes);
    return engine::net::NetcodeKey(bytes);
}

// The client and the peer on one in-memory network, stepped together on simulated time.
class Scene {
  public:
    static std::unique_ptr<Scene> create(test_peer::StartWorld start, std::uint32_t characters,
                                         std::string& error) {
        auto scene = std::unique_ptr<Scene>(new Scene());
        if (!scene->open(start, characters, error)) return nullptr;
        return scene;
    }

    // One client frame, timed, then one peer frame.
    Clock::duration frame() {
        const auto start = Clock::now();
        client_->update_by(kFrame);
        const auto spent = Clock::now() - start;
        peer_->update(now_, kUnixSeconds, 0);
        now_ += kFrame;
        return spent;
    }

    // The client's characters: the replicated actors it has spawned.
    std::size_t characters() {
        std::size_t n = 0;
        for (auto [e] :
             client_->world().query<engine::Entity, engine::With<zandrel_world_data::identity::ActorId>>()) {
            (void)e;
            ++n;
        }
        return n;
    }

    std::size_t entities() { return client_->world().query<engine::Entity>().count(); }

    // Characters of other players spread over the whole Overworld on a grid, none of them near the joiner,
    // so that none is on screen; then frames until the client has all of them, and one more second for their
    // visuals to be built and measured once.
    bool spread(std::uint32_t count, std::string& error) {
        const std::size_t before = characters();
        constexpr std::int32_t kColumns = 42;
        const float width = static_cast<float>(zandrel_map_data::dimensions::ROOMS_X *
                                               zandrel_map_data::dimensions::ROOM_WIDTH);
        const float height = static_cast<float>(zandrel_map_data::dimensions::ROOMS_Y *
                                                zandrel_map_data::dimensions::ROOM_HEIGHT);
        const std::int32_t rows = (static_cast<std::int32_t>(count) + kColumns - 1) / kColumns;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto column = static_cast<float>(static_cast<std::int32_t>(i) % kColumns);
            const auto row = static_cast<float>(static_cast<std::int32_t>(i) / kColumns);
            zandrel_world_data::movement::WorldPosition at{
                std::floor((column + 0.5f) * width / kColumns) + 0.5f,
                std::floor((row + 0.5f) * height / static_cast<float>(rows)) + 0.5f};
            if (std::abs(at.x - test_peer::overworld_join_position.x) < 40.0f &&
                std::abs(at.y - test_peer::overworld_join_position.y) < 40.0f)
                at.x += 80.0f;
            if (!peer_->spawn_remote_character(2'000'000 + i, at)) return fail(error, "a spread character");
        }
        for (int i = 0; characters_seen() < before + count; ++i)
            if (i == 60 * 60)
                return fail(error, "not every spread character arrived within 60 s of game time");
        for (int i = 0; i < 60; ++i) frame();
        return true;
    }
    bool in_game() {
        return *client_->world().resource<engine::State<ClientScreen>>() == ClientScreen::InGame;
    }

  private:
    Scene()
        : network_(engine::net::MemoryNetwork::create({std::chrono::milliseconds(10)})), key_(random_key()) {}

    bool open(test_peer::StartWorld start, std::uint32_t characters, std::string& error) {
        test_peer::NetcodeServerConfig config(key_);
        config.protocol_id = zandrel_network::default_protocol_id;
        test_peer::GameOptions options;
        options.start = start;
        options.bots = characters - 1;
        options.seed = 7;
        auto socket = network_->bind(kServer);
        if (!socket) return fail(error, "the peer's socket: " + socket.error());
        peer_ = test_peer::TestPeer::create_game(config, std::move(*socket), options);
        if (!peer_) return fail(error, "the peer did not start");

        const std::vector<std::string> arguments{"zandrel_client", "21"};
        zandrel_client::startup::StartupSources sources;
        sources.local_key = [this] {
            return engine::Result<engine::net::NetcodeKey, zandrel_network::ConfigError>(key_);
        };
        const engine::EnvLookup no_env = [](std::string_view) -> std::optional<std::string> {
            return std::nullopt;
        };
        auto values = zandrel_client::startup::run_startup(
            arguments, no_env, 21, sources,
            std::make_shared<zandrel_client::controller::FakeGamepadBackend>());
        if (!values) return fail(error, "start-up: " + values.error().diagnostic);
        values->endpoint.server = kServer;

        zandrel_client::app::ClientAppOptions app_options;
        app_options.headless = true;
        app_options.log.output = [](std::string_view) {};
        // No telemetry file: its directory cannot be made.
        app_options.env = [](std::string_view name) -> std::optional<std::string> {
            if (name == "ZANDREL_LOG_DIR") return "/dev/null";
            return std::nullopt;
        };
        auto built = zandrel_client::app::build_client_app(std::move(values).value(), app_options);
        if (!built) return fail(error, "assembly: " + built.error().diagnostic);
        client_ = std::move(built).value();
        engine::World& world = client_->world();
        world.insert_resource(engine::net::NetClock{[this] { return now_; }, [] { return kUnixSeconds; }});

        // Confirming a character the selection screen's way, with the socket on the in-memory network.
        ClientSession& session = *world.resource_mut<ClientSession>();
        session.selected_character = zandrel_world_data::identity::CharacterId::from_text("hammerer").value();
        engine::Commands commands = world.commands();
        auto started = zandrel_network::connect_client(
            commands, session.client_id, *session.selected_character, session.interpolation_ratio,
            session.network_profile, session.endpoint,
            [this](const engine::net::SocketAddress&)
                -> engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string> {
                auto bound = network_->bind(engine::net::SocketAddress::v4(127, 0, 0, 1, 40000));
                if (!bound) return engine::Err(std::move(bound.error()));
                return std::unique_ptr<engine::net::DatagramSocket>(std::move(*bound));
            });
        world.flush();
        if (!started) return fail(error, "connect: " + started.error());
        session.joining = true;
        world.resource_mut<engine::NextState<ClientScreen>>()->set(ClientScreen::InGame);

        // Joined and every character replicated, then five seconds for the views and visuals to settle.
        for (int i = 0; characters_seen() < characters; ++i)
            if (i == 60 * 20) return fail(error, "not every character arrived within 20 s of game time");
        for (int i = 0; i < 60 * 5; ++i) frame();
        return true;
    }

    std::size_t characters_seen() {
        frame();
        return characters();
    }

    static bool fail(std::string& error, std::string text) {
        error = std::move(text);
        return false;
    }

    std::shared_ptr<engine::net::MemoryNetwork> network_;
    engine::net::NetcodeKey key_;
    std::unique_ptr<test_peer::TestPeer> peer_;
    std::unique_ptr<engine::App> client_;
    Instant now_{0};
};

// Arguments: the start world (0 Overworld, 1 arena) and the characters.
void BM_ClientFrame(benchmark::State& state) {
    engine::log::set_sink(engine::log::discarding_sink());
    const auto start = state.range(0) == 0 ? test_peer::StartWorld::Overworld : test_peer::StartWorld::Arena;
    const auto characters = static_cast<std::uint32_t>(state.range(1));
    std::string error;
    auto scene = Scene::create(start, characters, error);
    if (!scene) {
        state.SkipWithError(error.c_str());
        return;
    }
    double worst_ms = 0.0;
    for (auto _ : state) {
        const double ms = std::chrono::duration<double, std::milli>(scene->frame()).count();
        worst_ms = std::max(worst_ms, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["characters_seen"] = static_cast<double>(scene->characters());
    state.counters["entities"] = static_cast<double>(scene->entities());
    state.counters["in_game"] = scene->in_game() ? 1.0 : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.counters["target_ms"] = characters >= 64 ? 3.0 : characters >= 16 ? 1.0 : 0.0;
    state.SetLabel(start == test_peer::StartWorld::Overworld ? "overworld" : "arena");
    scene.reset();
    engine::log::set_sink(nullptr);
}
BENCHMARK(BM_ClientFrame)
    ->ArgsProduct({{0, 1}, {1, 16, 64}})
    ->ArgNames({"arena", "characters"})
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory of this process in KiB (0 where /proc is not there).
double resident_kib() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0, resident = 0.0;
    statm >> pages >> resident;
    return resident * 4.0;
}

// What a character costs: the Overworld with 1,024 characters, 1,008 of them spread over the map and off
// screen, against the same scene with its 16 characters alone, frames alternating in blocks; and the resident
// memory the 1,008 added, per character.
void BM_SpreadCharactersAgainstSixteen(benchmark::State& state) {
    engine::log::set_sink(engine::log::discarding_sink());
    constexpr std::uint32_t kNear = 16, kSpread = 1008;
    std::string error;
    auto alone = Scene::create(test_peer::StartWorld::Overworld, kNear, error);
    auto crowded = alone ? Scene::create(test_peer::StartWorld::Overworld, kNear, error) : nullptr;
    const double before_kib = resident_kib();
    if (!crowded || !crowded->spread(kSpread, error)) {
        state.SkipWithError(error.c_str());
        engine::log::set_sink(nullptr);
        return;
    }
    const double added_kib = resident_kib() - before_kib;
    constexpr int kBlock = 30;
    const auto block = [](Scene& scene) {
        Clock::duration spent{};
        for (int i = 0; i < kBlock; ++i) spent += scene.frame();
        return std::chrono::duration<double, std::milli>(spent).count() / kBlock;
    };
    double spread_ms = 0.0, alone_ms = 0.0;
    for (auto _ : state) {
        alone_ms += block(*alone);
        spread_ms += block(*crowded);
    }
    report_ratio(state, "ms_1024_spread", spread_ms, "ms_16_alone", alone_ms, 2.0);
    state.counters["characters_seen"] = static_cast<double>(crowded->characters());
    state.counters["entities"] = static_cast<double>(crowded->entities());
    state.counters["resident_kib_per_character"] = added_kib / kSpread;
    crowded.reset();
    alone.reset();
    engine::log::set_sink(nullptr);
}
BENCHMARK(BM_SpreadCharactersAgainstSixteen)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
