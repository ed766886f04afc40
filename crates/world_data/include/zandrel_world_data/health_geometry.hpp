// The health geometry: for every character asset, the names of the components whose areas make up its
// health. Read from JSON; its check is structural.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/reader/error.hpp"

namespace zandrel_world_data::health_geometry {

struct CharacterHealthAssignment {
    std::string asset_key;
    std::vector<std::string> components;  // absent in the document means none

    // The component names are unique and non-empty; an entry without components is valid.
    bool is_valid() const;

    friend bool operator==(const CharacterHealthAssignment&, const CharacterHealthAssignment&) = default;
};

struct HealthGeometryDefinition {
    std::uint32_t schema_version = 0;
    std::vector<CharacterHealthAssignment> characters;

    // Version 1, character keys unique and non-empty (so at least one character), every entry valid.
    bool is_valid() const;

    // The first entry whose asset key equals `asset_key` byte for byte, or nullptr.
    const CharacterHealthAssignment* character(std::string_view asset_key) const;

    // Reads the document by the JSON record rules; checks nothing.
    static engine::Result<HealthGeometryDefinition, engine::reader::ReadError> from_json(
        std::string_view text);

    friend bool operator==(const HealthGeometryDefinition&, const HealthGeometryDefinition&) = default;
};

}  // namespace zandrel_world_data::health_geometry
