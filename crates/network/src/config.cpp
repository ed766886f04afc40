// What every settings reader shares: the process environment as a lookup, and the build id.
#include "zandrel_network/config.hpp"

#include <fmt/format.h>

#include "engine/core/process.hpp"
#include "engine/core/utf8.hpp"

namespace zandrel_network {

// Sorts a raw setting into unset, unreadable or text, and reduces the build id to a short ASCII
// token from whichever lookup the caller supplies.
LookupValue process_env(std::string_view name) { return lookup_value(name, engine::process_env(name)); }

LookupValue lookup_value(std::string_view name, std::optional<std::string> raw) {
    if (!raw) return Unset{};
    if (!engine::utf8::is_valid(*raw))
        return ConfigError(fmt::format("{}: der Wert ist kein gültiger Text (UTF-8)", name));
    return std::move(*raw);
}

// Fails only when the lookup reports an error; an unset value and one without a single allowed
// character both give "unknown".
engine::Result<std::string, ConfigError> build_id_from(const Lookup& lookup) {
    const LookupValue value = lookup("ZANDREL_BUILD_ID");
    if (const auto* e = std::get_if<ConfigError>(&value)) return engine::Err(*e);
    const auto* raw = std::get_if<std::string>(&value);
    if (raw == nullptr) return std::string("unknown");
    std::string kept;
    // Disallowed bytes are dropped, not replaced: "v1.2 beta/3" becomes "v1.2beta3", and a
    // multi-byte character vanishes whole.
    for (char c : engine::utf8::trim(*raw)) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_';
        if (!allowed) continue;
        kept.push_back(c);
        // Counts kept characters only, so dropped ones use up none of the 40.
        if (kept.size() == 40) break;
    }
    return kept.empty() ? std::string("unknown") : kept;
}

}  // namespace zandrel_network
