// Appends values to a Document in document order; the JSON and TOML parsers drive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/document.hpp"

namespace engine::reader {

class DocumentBuilder {
  public:
    static constexpr std::uint32_t max_depth = 1024;

    // Expected sizes only reserve memory.
    void reserve(std::size_t values, std::size_t string_bytes);

    // The key of the next value, inside an object.
    void key(std::string_view key);
    void null(SourcePosition at = {});
    void boolean(bool value, SourcePosition at = {});
    void integer(std::int64_t value, SourcePosition at = {});
    void unsigned_integer(std::uint64_t value, SourcePosition at = {});  // stored as Integer when it fits
    void number(double value, SourcePosition at = {});
    void string(std::string_view value, SourcePosition at = {}, Kind kind = Kind::String);
    void begin(Kind container, SourcePosition at = {});
    void end();

    std::size_t depth() const { return open_.size(); }
    // True when the values or strings no longer fit the 32-bit offsets of the tree.
    bool overflowed() const { return overflowed_; }
    Document finish();

  private:
    Document::Entry& push(Kind kind, SourcePosition at);
    std::uint32_t store(std::string_view bytes);

    Document document_;
    std::vector<std::uint32_t> open_;
    std::uint32_t pending_key_offset_ = 0;
    std::uint32_t pending_key_length_ = 0;
    bool overflowed_ = false;
};

}  // namespace engine::reader
