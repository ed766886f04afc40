// The telemetry writer: file creation and the line of each record.
#include "zandrel_telemetry/telemetry.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace zandrel_telemetry {

nlohmann::json json_number(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<nanoseconds>(now.time_since_epoch());
    if (since_epoch.count() < 0) return 0;
    const auto nanos = static_cast<std::uint64_t>(since_epoch.count());
    return nanos / 1'000'000'000 * 1000 + nanos % 1'000'000'000 / 1'000'000;
}

std::uint64_t unix_millis() { return unix_millis(std::chrono::system_clock::now()); }

std::filesystem::path telemetry_dir(const engine::EnvLookup& env) {
    const std::optional<std::string> dir = env ? env("ZANDREL_LOG_DIR") : std::nullopt;
    return std::filesystem::path(dir ? *dir : std::string("logs")) / "telemetry";
}

engine::Result<TelemetryWriter, IoError> TelemetryWriter::create(std::string_view prefix, Sources sources) {
    return create_in(telemetry_dir(), prefix, std::move(sources));
}

engine::Result<TelemetryWriter, IoError> TelemetryWriter::create_in(const std::filesystem::path& dir,
                                                                    std::string_view prefix,
                                                                    Sources sources) {
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) return engine::Err(IoError{made});
    const std::uint64_t seconds = unix_millis(sources.clock()) / 1000;
    const std::filesystem::path path = dir / fmt::format("{}-{}-{}.jsonl", prefix, seconds, sources.pid);
    auto file = engine::OutputFile::create_truncated(path);
    if (!file) return engine::Err(IoError{file.error()});
    return TelemetryWriter(std::move(file).value(), std::move(sources.clock));
}

TelemetryWriter::TelemetryWriter(engine::OutputFile file, WallClock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

engine::Result<void, IoError> TelemetryWriter::record(std::string_view kind, nlohmann::json value) {
    // The value's own "kind" and "t_ms" win, so they are only added where it has none.
    nlohmann::json line;
    if (value.is_object()) {
        line = std::move(value);
    } else {
        line = nlohmann::json::object();
        if (!value.is_null()) line.emplace("value", std::move(value));
    }
    line.emplace("kind", kind);
    line.emplace("t_ms", unix_millis(clock_()));
    std::string text;
    try {
        text = line.dump();
    } catch (const nlohmann::json::exception&) {
        // The only failure of a compact dump is text that is not UTF-8.
        return engine::Err(IoError{std::make_error_code(std::errc::illegal_byte_sequence)});
    }
    text += '\n';
    // Each line goes to the file at once, so nothing waits in a buffer: a reader that follows the file
    // sees every record when record returns, and dropping the writer has nothing left to write.
    if (const std::error_code failed = file_.write_all(text)) return engine::Err(IoError{failed});
    return {};
}

}  // namespace zandrel_telemetry
