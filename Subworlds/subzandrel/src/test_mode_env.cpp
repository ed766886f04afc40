// Reads the test-mode switch from the environment: trimmed of Unicode white space, case-insensitive.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/process.hpp"
#include "engine/core/utf8.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace zandrel_subzandrel::map {

std::optional<bool> test_mode_from_env() {
    return test_mode_from_text(engine::process_env("ZANDREL_TEST_MODE"));
}

std::optional<bool> test_mode_from_text(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    const std::string_view text(*raw);
    if (!engine::utf8::is_valid(text)) return std::nullopt;
    // Only ASCII letters and digits can spell an accepted word, and no non-ASCII letter lower-cases
    // into one of those words' letters, so anything non-ASCII is simply no match.
    std::string word;
    for (const char c : engine::utf8::trim(text)) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (word == "true" || word == "1") return true;
    if (word == "false" || word == "0") return false;
    return std::nullopt;
}

}  // namespace zandrel_subzandrel::map
