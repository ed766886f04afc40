// Display forms of the reader errors and the whole-file text reader.
#include <fmt/format.h>
#include <simdjson.h>

#include "engine/core/debug_text.hpp"
#include "engine/reader/error.hpp"

namespace engine::reader {
namespace {

// A key as a path segment: plain when it reads unambiguously, else quoted.
std::string path_segment(std::string_view key) {
    const bool plain =
        !key.empty() && key.find_first_of(".[]\" ") == std::string_view::npos && debug_escaped(key) == key;
    return plain ? std::string(key) : debug_quoted(key);
}

}  // namespace

std::string ReadError::to_string() const {
    std::string text = message;
    if (!path.empty()) text += " at " + path;
    if (position.known()) text += fmt::format(" (line {}, column {})", position.line, position.column);
    return text;
}

ReadError prefixed_with_key(ReadError error, std::string_view key) {
    std::string segment = path_segment(key);
    if (!error.path.empty() && error.path.front() != '[') segment += '.';
    error.path = segment + error.path;
    return error;
}

ReadError prefixed_with_index(ReadError error, std::size_t index) {
    std::string segment = fmt::format("[{}]", index);
    if (!error.path.empty() && error.path.front() != '[') segment += '.';
    error.path = segment + error.path;
    return error;
}

std::string SourceError::to_string() const {
    std::string text = error.to_string();
    if (!error.position.known()) return text;
    // Show the offending line of the source with a caret under the column.
    std::size_t start = 0;
    for (std::uint32_t line = 1; line < error.position.line && start != std::string::npos; ++line) {
        start = source.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos || start > source.size()) return text;
    std::size_t stop = source.find('\n', start);
    if (stop == std::string::npos) stop = source.size();
    const std::string line_text = debug_escaped(std::string_view(source).substr(start, stop - start));
    const std::string number = std::to_string(error.position.line);
    text += fmt::format("\n {} | {}\n {} | {}^", number, line_text, std::string(number.size(), ' '),
                        std::string(error.position.column > 0 ? error.position.column - 1 : 0, ' '));
    return text;
}

Result<std::string, FileError> read_text_file(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (text && !simdjson::validate_utf8(text->data(), text->size()))
        return Err(FileError{path, std::make_error_code(std::errc::illegal_byte_sequence)});
    return text;
}

}  // namespace engine::reader
