// Building the console sink: the filter from the settings or ZANDREL_LOG, the formatter, the output.
#include "zandrel_client/logging.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/core/console.hpp"
#include "engine/core/fatal.hpp"
#include "engine/core/log_filter.hpp"
#include "engine/core/utf8.hpp"

namespace zandrel_client {
namespace {

// Installs the process-wide log sink from a default filter, an optional override in the
// environment, a line formatter and an output. The default must parse or the program stops, while
// a bad override is only reported and the default stays in force. That report waits until the sink
// is installed, so it passes through the same filter and output as other records.
constexpr std::string_view kLogTarget = "zandrel_client::logging";

std::string lower_level_name(engine::log::Level level) {
    std::string name(engine::log::level_name(level));
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void write_to_stderr(std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }

}  // namespace

void LogPlugin::build(engine::App&) const {
    // The level comes first and the filter's directives follow a comma: game_log_plugin yields
    // "error,game_console=debug".
    std::string default_text = lower_level_name(level);
    if (!filter.empty()) default_text += "," + filter;
    auto parsed_default = engine::log::Filter::parse(default_text);
    if (!parsed_default) {
        engine::fatal(fmt::format("LogPlugin: the built-in filter \"{}\" is unusable: {}", default_text,
                                  parsed_default.error()));
    }
    engine::log::Filter active = std::move(parsed_default).value();

    std::optional<std::string> refusal;
    // An unset or empty variable keeps the default. A usable one replaces the default filter
    // entirely and is not merged with it.
    if (const std::optional<std::string> text = env ? env(kLogFilterVariable) : std::nullopt;
        text && !text->empty()) {
        if (!engine::utf8::is_valid(*text)) {
            refusal = "not valid UTF-8";
        } else if (auto parsed = engine::log::Filter::parse(*text)) {
            active = std::move(parsed).value();
        } else {
            refusal = std::move(parsed).error();
        }
    }

    LineFormatter format = formatter ? formatter(env) : LineFormatter(engine::log::plain_line);
    auto out = output ? output : std::function<void(std::string_view)>(write_to_stderr);
    // The sink owns the filter, formatter and output, because it goes on being called after build
    // has returned.
    engine::log::set_sink([active = std::move(active), format = std::move(format),
                           out = std::move(out)](const engine::log::Record& record) {
        if (active.enabled(record.level, record.target)) out(format(record));
    });

    if (refusal)
        engine::log::error(kLogTarget, "{} is not a usable log filter ({}); the default \"{}\" applies",
                           kLogFilterVariable, *refusal, default_text);
}

LogPlugin game_log_plugin() {
    LogPlugin plugin;
    plugin.level = engine::log::Level::Error;
    plugin.filter = "game_console=debug";
    plugin.formatter = [](const engine::EnvLookup& env) -> LineFormatter {
        // Decided once, when the formatter is made, so the environment is not consulted again for
        // each line.
        const bool colour = engine::console_colour_wanted(env ? env("NO_COLOR") : std::nullopt);
        return [colour](const engine::log::Record& record) { return engine::console_line(record, colour); };
    };
    return plugin;
}

}  // namespace zandrel_client
