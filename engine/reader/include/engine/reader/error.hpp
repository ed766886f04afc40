// Error values of the document readers: what went wrong, where in the record tree and, when the parser
// knows it, where in the text; plus the file reading of the loaders that take a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/file.hpp"
#include "engine/core/result.hpp"

namespace engine::reader {

struct SourcePosition {
    std::uint32_t line = 0;  // 1-based; 0 when the parser does not track positions
    std::uint32_t column = 0;
    bool known() const { return line != 0; }
    friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};

struct ReadError {
    std::string message;  // e.g. "missing field `alpha`"
    std::string path;     // keys and indices from the document root, e.g. "wind.direction" or "characters[2]"
    SourcePosition position;

    // "message at path (line L, column C)", leaving out what is unknown.
    std::string to_string() const;
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// Puts one key or index in front of the error's path, on the way out of a nested reader.
ReadError prefixed_with_key(ReadError error, std::string_view key);
ReadError prefixed_with_index(ReadError error, std::size_t index);

// A reader error together with the text it came from, so its display can show the offending line.
struct SourceError {
    ReadError error;
    std::string source;

    // The error's text, followed by the offending line and a caret under the column when known.
    std::string to_string() const;
    friend bool operator==(const SourceError&, const SourceError&) = default;
};

// Reading a file failed: the operating system's answer, a refused kind or size of file, or
// std::errc::illegal_byte_sequence for contents that are not UTF-8. Its text names the file.
using FileError = engine::FileError;

// Reads a whole regular file of at most engine::kFileSizeLimit bytes as UTF-8 text. The path is used as
// given.
Result<std::string, FileError> read_text_file(const std::filesystem::path& path);

}  // namespace engine::reader
