// The start-up's steps in their fixed order; the first failure ends it with its diagnostic form.
#include "zandrel_client/startup/startup.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "engine/core/debug_text.hpp"
#include "engine/core/utf8.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace zandrel_client::startup {
namespace {

using zandrel_subzandrel::kinded_error;

// Keeps only the diagnostic text, the form that error_line prints.
StartupError failed(zandrel_subzandrel::GameRulesError error) { return {std::move(error.diagnostic)}; }

StartupError invalid_input(std::string_view text) { return failed(kinded_error("InvalidInput", text)); }
StartupError invalid_data(std::string_view text) { return failed(kinded_error("InvalidData", text)); }

// Wraps the kind as in ParseIntError(InvalidDigit).
StartupError parse_int_error(std::string_view kind) { return {"ParseIntError(" + std::string(kind) + ")"}; }

// An unsigned 64-bit decimal: an optional "+", then one or more digits and nothing else.
engine::Result<std::uint64_t, StartupError> parse_u64(std::string_view text) {
    // Nothing at all is "Empty", while a lone "+" is "InvalidDigit", so this test comes before the
    // sign is removed.
    if (text.empty()) return engine::Err(parse_int_error("Empty"));
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return engine::Err(parse_int_error("InvalidDigit"));
    std::uint64_t value = 0;
    // Set when value * 10 + digit would pass the maximum, tested by division so that the test
    // cannot wrap. After 1844674407370955161 a final 5 still fits and a 6 does not. Once set it
    // stays set, and value is no longer advanced.
    bool overflow = false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return engine::Err(parse_int_error("InvalidDigit"));
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // A later invalid digit still wins over the overflow, so the whole text is checked first.
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    if (overflow) return engine::Err(parse_int_error("PosOverflow"));
    return value;
}

// The networking layer's view of the environment: a value that is not UTF-8 is its error.
zandrel_network::Lookup network_lookup(const engine::EnvLookup& env) {
    // Holds env by reference, so the returned lookup must not be used after env is gone.
    return [&env](std::string_view name) { return zandrel_network::lookup_value(name, env(name)); };
}

engine::Result<zandrel_network::NetworkSimulationProfile, StartupError> network_profile_from(
    const engine::EnvLookup& env) {
    using zandrel_network::NetworkSimulationProfile;
    constexpr std::string_view variable = "ZANDREL_NETWORK_SIMULATION";
    std::optional<std::string> value = env(variable);
    // A value that is not UTF-8 counts as unset here and turns the simulation off, unlike in
    // network_lookup, where it is an error.
    if (!value || !engine::utf8::is_valid(*value)) return NetworkSimulationProfile::Off;
    for (const auto profile : {NetworkSimulationProfile::Off, NetworkSimulationProfile::LatencyJitter,
                               NetworkSimulationProfile::Average})
        if (*value == zandrel_network::environment_text(profile)) return profile;
    return engine::Err(invalid_input(std::string(variable) +
                                     " must be 'off', 'latency-jitter', or 'average', got '" +
                                     engine::shown_value(*value) + "'"));
}

struct PresetSize {
    std::uint32_t width;
    std::uint32_t height;
};
// The configuration counts presets from 1, so preset 3 is the entry at index 2, 21 by 13 tiles.
constexpr std::array<PresetSize, 8> kViewPresets{
    {{8, 5}, {16, 10}, {21, 13}, {24, 15}, {32, 20}, {37, 23}, {40, 25}, {45, 28}}};

// Preset 0 takes the width and height from the configuration; 1 to 8 pick from the table, and a
// higher number gives no view, which run_startup turns into an error.
std::optional<presentation::CameraView> camera_view_from(const zandrel_configs::CameraConfig& camera) {
    if (camera.view_preset == 0)
        return presentation::CameraView{camera.view_width_tiles, camera.view_height_tiles};
    if (camera.view_preset > kViewPresets.size()) return std::nullopt;
    const PresetSize size = kViewPresets[camera.view_preset - 1];
    return presentation::CameraView{size.width, size.height};
}

}  // namespace

// The id follows the server flag when there is one: it is argument 1 alone, argument 3 after
// "--server host" and argument 2 after "--server=host". The flag is recognised only as the first
// argument. Without an id the process id is used.
engine::Result<std::uint64_t, StartupError> client_id_from(const std::vector<std::string>& arguments,
                                                           std::uint32_t pid) {
    std::size_t position = 1;
    if (arguments.size() > 1) {
        const std::string_view first = arguments[1];
        if (first == "--server")
            position = 3;
        else if (first.starts_with("--server="))
            position = 2;
    }
    if (position >= arguments.size()) return std::uint64_t{pid};
    const std::string_view text = arguments[position];
    // Another option standing where the id would be also means that no id was given, so it is not
    // parsed as a number.
    if (text.size() >= 2 && text.starts_with("--")) return std::uint64_t{pid};
    auto id = parse_u64(text);
    // Text that is present but not a number is an error and does not fall back to the process id.
    if (!id) return id;
    if (*id == 0) return engine::Err(invalid_input("client id must be greater than zero"));
    return id;
}

// Each step returns on its first failure, so the order of the steps decides which of several
// errors the user sees. Moving one changes the reported error even when the results stay the same.
engine::Result<StartupValues, StartupError> run_startup(
    const std::vector<std::string>& arguments, const engine::EnvLookup& env, std::uint32_t pid,
    const StartupSources& sources, std::shared_ptr<controller::GamepadBackend> gamepads) {
    // An unset or unrecognised value means false. The mode is set before the documents and the
    // rules are loaded.
    const std::optional<std::string> test_mode_text = env("ZANDREL_TEST_MODE");
    const bool test_mode = zandrel_subzandrel::map::test_mode_from_text(test_mode_text).value_or(false);
    zandrel_subzandrel::map::set_test_mode(test_mode);

    auto client_id = client_id_from(arguments, pid);
    if (!client_id) return engine::Err(std::move(client_id).error());

    auto server = zandrel_network::server_flag(arguments);
    if (!server) return engine::Err(StartupError{server.error().debug()});
    const zandrel_network::Lookup lookup = network_lookup(env);
    auto endpoint =
        zandrel_network::ClientEndpoint::from_lookup(*server, lookup, sources.local_key, sources.resolver);
    if (!endpoint) return engine::Err(StartupError{endpoint.error().debug()});

    auto profile = network_profile_from(env);
    if (!profile) return engine::Err(std::move(profile).error());

    auto documents = zandrel_subzandrel::GameDocuments::load(sources.config_toml);
    if (!documents) return engine::Err(failed(std::move(documents).error()));
    // The character asset library is built right after the content's geometry, and the gamepads open
    // between the tile-step length and the tick duration, so that each error is reported in the
    // start-up's order. The client builds only the rules of its predicting tick.
    std::optional<tessary::CharacterAssetLibrary> library;
    // Runs inside from_documents as a hook: an empty result lets the loading go on and an error
    // stops it. The text is given twice because failed passes on only the diagnostic field.
    const auto build_library = [&]() -> std::optional<zandrel_subzandrel::GameRulesError> {
        auto built = tessary::library_from_documents(*documents);
        if (!built) {
            const std::string diagnostic = built.error().debug();
            return zandrel_subzandrel::GameRulesError{diagnostic, diagnostic};
        }
        library.emplace(std::move(built).value());
        return std::nullopt;
    };
    std::optional<controller::ControllerInput> gamepad_context;
    // Moves the gamepad backend into the controller, so this hook can run only once.
    const auto open_gamepads = [&]() -> std::optional<zandrel_subzandrel::GameRulesError> {
        auto opened = controller::ControllerInput::create(std::move(gamepads));
        if (!opened) {
            const std::string diagnostic = controller::debug(opened.error());
            return zandrel_subzandrel::GameRulesError{diagnostic, diagnostic};
        }
        gamepad_context.emplace(std::move(opened).value());
        return std::nullopt;
    };
    // Both hooks capture locals by reference and fill library and gamepad_context during this
    // call, so those must be declared before it.
    auto rules = zandrel_subzandrel::GameRules::from_documents(
        *documents, {.after_geometry = build_library, .after_tile_steps = open_gamepads},
        zandrel_subzandrel::RulesForm::Predicting);
    if (!rules) return engine::Err(failed(std::move(rules).error()));

    const std::uint32_t rate = documents->config.simulation.ticks_per_second;
    // Needs the finished rules for the hammer attack, so it cannot move ahead of from_documents.
    const auto hammer =
        hammer::HammerPresentationRules::from_design(documents->design.hammer, rate, rules->hammer_attack);
    if (!hammer)
        return engine::Err(
            invalid_data("Hammer presentation values must be finite and within their valid ranges"));

    const auto view = camera_view_from(documents->config.camera);
    if (!view) return engine::Err(invalid_data("camera view preset or dimensions are invalid"));

    const zandrel_configs::NetworkConfig& network = documents->config.network;
    // The send rate must divide the tick rate evenly: with 60 ticks a second, 20 sends fit and 25
    // do not.
    const auto snapshot = network.snapshot_interval_for(rate);
    if (!snapshot)
        return engine::Err(invalid_data(
            "snapshot send rate must be positive and an integer divisor of the simulation tick rate"));

    const float ratio = network.remote_interpolation_ratio;
    // The finite test also turns away NaN and infinity, which a plain comparison with zero would
    // not do for infinity.
    if (!(std::isfinite(ratio) && ratio > 0.0f))
        return engine::Err(invalid_data("remote interpolation ratio must be finite and greater than zero"));

    // The library is dereferenced without a test, which relies on the geometry hook having run
    // whenever the rules succeeded. The documents are moved only here, because rate, network and
    // the camera are read from them above.
    return StartupValues{.test_mode = test_mode,
                         .client_id = *client_id,
                         .endpoint = std::move(endpoint).value(),
                         .network_profile = *profile,
                         .documents = std::move(documents).value(),
                         .rules = std::move(rules).value(),
                         .controller = std::move(gamepad_context),
                         .asset_library = std::move(*library),
                         .hammer_presentation = *hammer,
                         .snapshot_interval = *snapshot,
                         .camera_view = *view,
                         .interpolation_ratio = ratio};
}

std::string error_line(const StartupError& error) {
    // Control characters in the diagnostic form (a newline in ZANDREL_SERVER) must not split the line.
    std::string line = "Error: ";
    line += engine::escape_control_characters(error.diagnostic);
    line += '\n';
    return line;
}

}  // namespace zandrel_client::startup
