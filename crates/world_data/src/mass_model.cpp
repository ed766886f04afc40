// Reading and checking the mass model.
#include "zandrel_world_data/mass_model.hpp"

#include <array>

#include "engine/reader/record.hpp"

namespace zandrel_world_data::mass {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;

namespace {

// The asset keys or component names of a list, in list order, to check them as texts.
template <class Items, class Member>
std::vector<std::string_view> texts_of(const Items& items, Member member) {
    // The views point into the items' own strings, so the items must outlive the result. The
    // callers below pass it straight into a check, and it is gone before their lists can change.
    std::vector<std::string_view> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.emplace_back(item.*member);
    return texts;
}

// Indexed by the enumerator's value, so the order must match ComponentMassClass: `heavy` is 5 and
// finds "heavy" at index 5. A new class goes at the same place in both, and the array's size grows
// with it.
constexpr std::array<std::string_view, 7> class_names{"excluded", "weightless", "very_light", "light",
                                                      "medium",   "heavy",      "very_heavy"};
}  // namespace

// No range check: the value must be one of the seven enumerators, as a forced cast of 7 would
// already index past the end.
std::string_view name_of(ComponentMassClass value) { return class_names[static_cast<std::size_t>(value)]; }

Status read_value(Node node, ComponentMassClass& out, const Rules&) {
    // Shares its table with name_of, so the names read and the names given out can't drift apart.
    return engine::reader::read_enum(node, out, "ComponentMassClass", class_names);
}

Status read_value(Node node, ComponentMassAssignment& out, const Rules& rules) {
    using namespace engine::reader;
    // The class is required, so a component left without one is refused instead of silently
    // staying `excluded`, the member's default.
    return read_record(node, out, rules, "ComponentMassAssignment",
                       required("component_name", &ComponentMassAssignment::component_name),
                       required("classification", &ComponentMassAssignment::classification));
}

Status read_value(Node node, AssetMassAssignment& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "AssetMassAssignment",
                       required("asset_key", &AssetMassAssignment::asset_key),
                       required("components", &AssetMassAssignment::components));
}

Status read_value(Node node, CharacterMassAssignment& out, const Rules& rules) {
    using namespace engine::reader;
    // A character without weapons must still give the key, with an empty list.
    return read_record(
        node, out, rules, "CharacterMassAssignment",
        required("asset_key", &CharacterMassAssignment::asset_key),
        required("components", &CharacterMassAssignment::components),
        required("equipped_weapon_asset_keys", &CharacterMassAssignment::equipped_weapon_asset_keys));
}

Status read_value(Node node, MassModelDefinition& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "MassModelDefinition",
                       required("schema_version", &MassModelDefinition::schema_version),
                       required("characters", &MassModelDefinition::characters),
                       required("weapons", &MassModelDefinition::weapons));
}

engine::Result<MassModelDefinition, engine::reader::ReadError> MassModelDefinition::from_json(
    std::string_view text) {
    return engine::reader::read_json<MassModelDefinition>(text);
}

bool valid_component_assignments(std::span<const ComponentMassAssignment> components) {
    return unique_nonempty(texts_of(components, &ComponentMassAssignment::component_name));
}

bool MassModelDefinition::is_valid() const {
    if (schema_version != 1) return false;
    // Characters and weapons are checked as separate lists, so one key may stand in both, but not
    // twice in either.
    if (!unique_nonempty(texts_of(characters, &CharacterMassAssignment::asset_key))) return false;
    if (!unique_nonempty(texts_of(weapons, &AssetMassAssignment::asset_key))) return false;
    for (const CharacterMassAssignment& character : characters) {
        if (!valid_component_assignments(character.components)) return false;
        // Unlike the component list, this one may be empty. A key that is missing from `weapons`
        // passes too, as nothing here compares the two.
        if (!all_unique_nonempty(character.equipped_weapon_asset_keys)) return false;
    }
    for (const AssetMassAssignment& weapon : weapons)
        if (!valid_component_assignments(weapon.components)) return false;
    return true;
}

}  // namespace zandrel_world_data::mass
