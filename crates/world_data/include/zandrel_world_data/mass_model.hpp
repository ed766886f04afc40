// The mass model: a mass class for every named component of every character and weapon asset, and the
// weapons each character carries. Read from JSON; its check is structural (versions, keys, names).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/reader/error.hpp"

namespace zandrel_world_data::mass {

// The density class of a component; the tuning document's mass table gives each but `excluded` a
// factor. Read from its exact lower-case name.
enum class ComponentMassClass : std::uint8_t {
    excluded,
    weightless,
    very_light,
    light,
    medium,
    heavy,
    very_heavy
};

std::string_view name_of(ComponentMassClass value);

struct ComponentMassAssignment {
    std::string component_name;
    ComponentMassClass classification = ComponentMassClass::excluded;
    friend bool operator==(const ComponentMassAssignment&, const ComponentMassAssignment&) = default;
};

struct AssetMassAssignment {
    std::string asset_key;
    std::vector<ComponentMassAssignment> components;
    friend bool operator==(const AssetMassAssignment&, const AssetMassAssignment&) = default;
};

struct CharacterMassAssignment {
    std::string asset_key;
    std::vector<ComponentMassAssignment> components;
    std::vector<std::string> equipped_weapon_asset_keys;
    friend bool operator==(const CharacterMassAssignment&, const CharacterMassAssignment&) = default;
};

struct MassModelDefinition {
    std::uint32_t schema_version = 0;
    std::vector<CharacterMassAssignment> characters;
    std::vector<AssetMassAssignment> weapons;

    // Version 1; character and weapon keys each unique and non-empty (so neither list is empty); every
    // asset's components valid; each character's equipped weapons unique and non-empty (none is fine).
    // Whether keys name real content is checked against the content catalog, not here.
    bool is_valid() const;

    // Reads the document by the JSON record rules; checks nothing.
    static engine::Result<MassModelDefinition, engine::reader::ReadError> from_json(std::string_view text);

    friend bool operator==(const MassModelDefinition&, const MassModelDefinition&) = default;
};

// True when every text is non-empty and none occurs twice; an empty sequence passes. Any sequence whose
// items convert to std::string_view will do.
template <class Texts>
bool all_unique_nonempty(const Texts& texts) {
    std::unordered_set<std::string_view> seen;
    for (auto&& text : texts) {
        const std::string_view view = text;
        if (view.empty() || !seen.insert(view).second) return false;
    }
    return true;
}

// all_unique_nonempty of a sequence that holds at least one text.
template <class Texts>
bool unique_nonempty(const Texts& texts) {
    std::unordered_set<std::string_view> seen;
    for (auto&& text : texts) {
        const std::string_view view = text;
        if (view.empty() || !seen.insert(view).second) return false;
    }
    return !seen.empty();
}

// A non-empty list whose component names are non-empty and unique; every class is valid.
bool valid_component_assignments(std::span<const ComponentMassAssignment> components);

}  // namespace zandrel_world_data::mass
