// Parsing and matching of log filter directives.
#include "engine/core/log_filter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace engine::log {
namespace {

// Long enough for any hand-written filter; a longer text is refused before it is looked at.
constexpr std::size_t kFilterTextLimit = 4096;

// Only blanks and tabs are removed. A newline stays in the word and makes it an unknown level or
// an invalid target.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The form with both end iterators also compares lengths, so "warning" does not match "warn".
    // Only ASCII letters are folded, whatever the locale.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The lowest level a word lets through, kOff for "off"; none for an unknown word.
std::optional<int> parse_level(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, Level>, 5> kLevels{{{"trace", Level::Trace},
                                                                                {"debug", Level::Debug},
                                                                                {"info", Level::Info},
                                                                                {"warn", Level::Warn},
                                                                                {"error", Level::Error}}};
    for (const auto& [name, level] : kLevels)
        if (equals_ignoring_case(word, name)) return static_cast<int>(level);
    if (equals_ignoring_case(word, "off")) return Filter::kOff;
    return std::nullopt;
}

bool is_target_char(char c) {
    // The colon is allowed for the "::" between parts of a target. Characters such as '-' and '.'
    // make parse refuse the directive.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

bool covers(std::string_view directive_target, std::string_view target) {
    if (target.size() < directive_target.size() ||
        target.substr(0, directive_target.size()) != directive_target)
        return false;
    // A prefix counts only when it ends at a "::" boundary: "net" covers "net" and "net::udp" but
    // not "network".
    return target.size() == directive_target.size() || target.substr(directive_target.size(), 2) == "::";
}

}  // namespace

// Reads comma-separated directives. In "warn, net=debug" the bare word sets the default level and
// the pair adds a directive for one target. The first bad directive fails the whole text, and no
// partial filter is returned.
Result<Filter, std::string> Filter::parse(std::string_view text) {
    if (text.size() > kFilterTextLimit) return Err(fmt::format("longer than {} bytes", kFilterTextLimit));
    Filter filter;
    bool any = false;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma, find returns npos and substr takes the whole rest.
        const std::string_view directive = trim_blanks(text.substr(0, comma));
        // Empty pieces are skipped, so "info,," is accepted.
        if (!directive.empty()) {
            any = true;
            // The first '=' splits the directive. In "a=b=info" the word is "b=info", which is no
            // level, so the text is refused.
            const std::size_t equals = directive.find('=');
            const std::string_view word =
                equals == std::string_view::npos ? directive : trim_blanks(directive.substr(equals + 1));
            const auto level = parse_level(word);
            if (!level) return Err(fmt::format("no level in \"{}\"", directive));
            if (equals == std::string_view::npos) {
                // A later bare level replaces an earlier one: "info,warn" leaves warn.
                filter.default_lowest_ = *level;
            } else {
                const std::string_view target = trim_blanks(directive.substr(0, equals));
                // all_of is true for an empty range, so "=info" needs the separate test for
                // emptiness.
                if (target.empty() || !std::all_of(target.begin(), target.end(), is_target_char))
                    return Err(fmt::format("no target in \"{}\"", directive));
                filter.directives_.push_back(Directive{std::string(target), *level});
            }
        }
        // Must come before the removal below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would not end.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Reached with nothing found for "" or " , ".
    if (!any) return Err(std::string("no directive"));
    return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
    // The longest covering target wins. Two covering targets of equal length are the same text,
    // and the >= then picks the later one, so a repeated directive overrides the earlier.
    const Directive* best = nullptr;
    for (const Directive& directive : directives_)
        if (covers(directive.target, target) &&
            (best == nullptr || directive.target.size() >= best->target.size()))
            best = &directive;
    // Relies on the numeric values of Level rising with severity. With "warn,net=debug", a Debug
    // record for "net::udp" passes, while one for "audio" is held to Warn.
    return static_cast<int>(level) >= (best != nullptr ? best->lowest : default_lowest_);
}

}  // namespace engine::log
