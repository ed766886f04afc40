// Reading and checking the health geometry.
#include "zandrel_world_data/health_geometry.hpp"

#include "engine/reader/record.hpp"
#include "zandrel_world_data/mass_model.hpp"

namespace zandrel_world_data::health_geometry {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;

// A missing `components` key is allowed here, unlike in the mass model: the list then stays empty,
// and is_valid accepts that.
Status read_value(Node node, CharacterHealthAssignment& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "CharacterHealthAssignment",
                       required("asset_key", &CharacterHealthAssignment::asset_key),
                       defaulted("components", &CharacterHealthAssignment::components));
}

Status read_value(Node node, HealthGeometryDefinition& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "HealthGeometryDefinition",
                       required("schema_version", &HealthGeometryDefinition::schema_version),
                       required("characters", &HealthGeometryDefinition::characters));
}

engine::Result<HealthGeometryDefinition, engine::reader::ReadError> HealthGeometryDefinition::from_json(
    std::string_view text) {
    return engine::reader::read_json<HealthGeometryDefinition>(text);
}

// An empty list passes, so a character may have no components. The asset key is left to
// HealthGeometryDefinition::is_valid, which can also compare it with the other characters' keys.
bool CharacterHealthAssignment::is_valid() const { return mass::all_unique_nonempty(components); }

bool HealthGeometryDefinition::is_valid() const {
    if (schema_version != 1) return false;
    std::vector<std::string_view> keys;
    // The views borrow the entries' own strings, so `characters` must stay unchanged while `keys`
    // is in use.
    for (const CharacterHealthAssignment& entry : characters) keys.emplace_back(entry.asset_key);
    // Also refuses a definition without characters, since unique_nonempty needs at least one text.
    if (!mass::unique_nonempty(keys)) return false;
    for (const CharacterHealthAssignment& entry : characters)
        if (!entry.is_valid()) return false;
    return true;
}

// Linear search for the exact key; null when no entry has it. The pointer leads into `characters`,
// so it dangles once that vector reallocates or is destroyed. Were a key to occur twice in an
// unchecked definition, the first entry would win.
const CharacterHealthAssignment* HealthGeometryDefinition::character(std::string_view asset_key) const {
    for (const CharacterHealthAssignment& entry : characters)
        if (entry.asset_key == asset_key) return &entry;
    return nullptr;
}

}  // namespace zandrel_world_data::health_geometry
