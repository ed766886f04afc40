// The ground legend of a map source directory (ground.json): one character per kind of ground, turned
// into the one-byte ground codes that room documents and the built world map store per tile.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace zandrel_map_data::legend {

struct GroundKind {
    char32_t character = 0;
    std::string name;
    bool walkable = false;
    friend bool operator==(const GroundKind&, const GroundKind&) = default;
};

class Legend {
  public:
    // Reads a legend; a failure is one German line naming what is wrong (or the JSON reader's own text
    // with line and column for a syntax error). Codes follow the kinds' characters in code point order,
    // whatever order the file lists them in.
    static engine::Result<Legend, std::string> parse(std::string_view text);

    std::optional<std::uint8_t> code_of(char32_t character) const;
    // The kind of a code; null for a code the legend does not define.
    const GroundKind* kind(std::uint8_t code) const;
    std::span<const GroundKind> kinds() const { return kinds_; }
    std::uint8_t default_code() const { return default_code_; }

    friend bool operator==(const Legend&, const Legend&) = default;

  private:
    std::vector<GroundKind> kinds_;  // indexed by code
    std::map<char32_t, std::uint8_t> codes_;
    std::uint8_t default_code_ = 0;
};

}  // namespace zandrel_map_data::legend
