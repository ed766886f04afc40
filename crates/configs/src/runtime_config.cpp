// Reading the runtime configuration and the durations derived from it.
#include <cmath>
#include <limits>

#include "engine/reader/record.hpp"
#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_embedded/zandrel_runtime_config_toml.hpp"

namespace zandrel_configs {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;

namespace {

// A typedef, since only a declaration can carry __extension__ (which keeps -Wpedantic quiet about __int128).
__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

// round(10^9 / hz) nanoseconds, exact: 1.0 / hz is taken in double precision as the game defines it,
// and that double is scaled to nanoseconds without further rounding, ties to even.
std::chrono::nanoseconds seconds_per(std::uint32_t hz) {
    // Needs hz above 0, which both callers check first: a division by zero would give infinity,
    // which has no usable exponent.
    const double seconds = 1.0 / static_cast<double>(hz);
    int exponent = 0;
    const double fraction = std::frexp(seconds, &exponent);  // seconds = fraction · 2^exponent
    // The fraction lies in [0.5, 1), so scaling by 2^53 gives a whole number and the cast loses
    // nothing. At 1 Hz the fraction is 0.5 and the exponent 1, which gives 2^52 and a shift of 52.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;  // 52 for 1 Hz up to 85 for 2^32 Hz
    // A 53-bit number times 10^9 (under 2^30) needs at most 83 bits: too many for 64, well within
    // 128.
    const Wide scaled = static_cast<Wide>(mantissa) * 1'000'000'000u;
    // At 60 Hz the shift is 58 and leaves 16,666,666, with a remainder of about two thirds, so the
    // result becomes 16,666,667.
    Wide whole = scaled >> shift;
    const Wide rest = scaled - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    // 1024 Hz is an exact tie at 976,562.5 ns: the whole part is even, so it stays 976,562.
    if (rest > half || (rest == half && (whole & 1u) != 0)) ++whole;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(whole));
}

}  // namespace

// The reader finds these overloads through the type of the argument, so they must stay in this
// namespace and not move into the unnamed one. The strings are the keys of the TOML file; renaming
// one changes the file format.
Status read_value(Node node, SimulationConfig& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "SimulationConfig",
                       required("ticks_per_second", &SimulationConfig::ticks_per_second),
                       required("world_separation_meters_per_second",
                                &SimulationConfig::world_separation_meters_per_second));
}

Status read_value(Node node, NetworkConfig& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "NetworkConfig",
                       required("snapshot_send_hz", &NetworkConfig::snapshot_send_hz),
                       required("remote_interpolation_ratio", &NetworkConfig::remote_interpolation_ratio));
}

Status read_value(Node node, CameraConfig& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "CameraConfig", required("view_preset", &CameraConfig::view_preset),
                       required("view_width_tiles", &CameraConfig::view_width_tiles),
                       required("view_height_tiles", &CameraConfig::view_height_tiles));
}

// The three members are records themselves, so their tables are read by the overloads above.
Status read_value(Node node, RuntimeConfig& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "RuntimeConfig", required("simulation", &RuntimeConfig::simulation),
                       required("network", &RuntimeConfig::network),
                       required("camera", &RuntimeConfig::camera));
}

std::optional<std::chrono::nanoseconds> SimulationConfig::tick_duration() const {
    // Every other rate gives a value, but a very high one can round to zero: 4,000,000,000 Hz is a
    // quarter of a nanosecond and yields 0 ns.
    if (ticks_per_second == 0) return std::nullopt;
    return seconds_per(ticks_per_second);
}

std::optional<std::chrono::nanoseconds> NetworkConfig::snapshot_interval_for(
    std::uint32_t ticks_per_second) const {
    // The zero test must come before the remainder, which would otherwise divide by zero. The
    // comparison also rejects a tick rate of 0, which the remainder alone would let through, since
    // 0 % 20 is 0. With 60 ticks, 20 Hz passes and 25 Hz does not.
    if (snapshot_send_hz == 0 || snapshot_send_hz > ticks_per_second ||
        ticks_per_second % snapshot_send_hz != 0)
        return std::nullopt;
    // Multiplying the tick duration instead would carry its rounding along: at 60 ticks and 20 Hz
    // this gives 50,000,000 ns, while three ticks of 16,666,667 ns make 50,000,001.
    return seconds_per(snapshot_send_hz);
}

std::string ConfigFileError::to_string() const {
    return std::visit([](const auto& error) { return error.to_string(); }, cause);
}

std::string_view embedded_text() { return zandrel_embedded::zandrel_runtime_config_toml(); }

// On failure the text is copied into the error, so the error stays usable after the caller's
// buffer is gone. load_file depends on this, because its text is a local variable.
engine::Result<RuntimeConfig, engine::reader::SourceError> parse(std::string_view text) {
    auto config = engine::reader::read_toml<RuntimeConfig>(text);
    if (!config)
        return engine::Err(engine::reader::SourceError{std::move(config).error(), std::string(text)});
    return std::move(config).value();
}

engine::Result<RuntimeConfig, engine::reader::SourceError> load_embedded() { return parse(embedded_text()); }

engine::Result<RuntimeConfig, ConfigFileError> load_file(const std::filesystem::path& path) {
    auto text = engine::reader::read_text_file(path);
    if (!text) return engine::Err(ConfigFileError{std::move(text).error()});
    auto config = parse(*text);
    // The type of the error selects the variant's alternative: a FileError above when reading
    // failed, a SourceError here when the text was read but did not parse.
    if (!config) return engine::Err(ConfigFileError{std::move(config).error()});
    return std::move(config).value();
}

}  // namespace zandrel_configs
