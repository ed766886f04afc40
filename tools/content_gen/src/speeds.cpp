// The rule of the drawings that the characters' speeds rest on: the rogue, whose pace is the top one, is
// lighter than every other character, so it alone reaches that pace and the others lie below it by mass.
#include "speeds.hpp"

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

#include "zandrel_design/game_design.hpp"
#include "zandrel_design/tuning.hpp"

namespace content_gen {
namespace {

using zandrel_world_data::mass::ComponentMassClass;

// Picks the class's factor from the tuning. An excluded component breaks out of the switch and
// gets 0, so its area adds nothing to the mass. The switch has no default, which lets the compiler
// warn when a class is added without a factor.
double density(ComponentMassClass c, const zandrel_design::MassConfig& f) {
    switch (c) {
        case ComponentMassClass::weightless:
            return f.weightless_density_factor;
        case ComponentMassClass::very_light:
            return f.very_light_density_factor;
        case ComponentMassClass::light:
            return f.light_density_factor;
        case ComponentMassClass::medium:
            return f.medium_density_factor;
        case ComponentMassClass::heavy:
            return f.heavy_density_factor;
        case ComponentMassClass::very_heavy:
            return f.very_heavy_density_factor;
        case ComponentMassClass::excluded:
            break;
    }
    return 0.0;
}

// The component's filled area as the game measures it: its triangles under its own and its parents'
// scales (moves and turns keep areas).
double fill_area(const Asset& asset, const Component& component) {
    double area = 0.0;
    const Mesh& fill = component.shape.fill;
    // Half the cross product of two edges is a triangle's area; the absolute value keeps clockwise
    // triangles from cancelling the others. A unit square cut into two triangles gives 0.5 + 0.5 =
    // 1.
    for (std::size_t t = 0; t + 3 <= fill.indices.size(); t += 3) {
        const V2 a = fill.vertices[fill.indices[t]];
        const V2 u = fill.vertices[fill.indices[t + 1]] - a;
        const V2 v = fill.vertices[fill.indices[t + 2]] - a;
        area += std::fabs(u.x * v.y - u.y * v.x) / 2.0;
    }
    // Climbs from the component to its root and multiplies by each scale on the way: an area of 1
    // under its own scale of 2 by 0.5 stays 1, and a parent scaled 2 by 2 makes it 4. The climb
    // ends at an empty or unmatched parent name, so parent links must not form a cycle.
    for (const Component* c = &component; c != nullptr;) {
        area *= std::fabs(c->scale.x * c->scale.y);
        const Component* parent = nullptr;
        for (const Component& other : asset.components)
            if (!c->parent.empty() && other.name == c->parent) parent = &other;
        c = parent;
    }
    return area;
}

}  // namespace

std::map<std::string, double> movement_masses(const std::vector<Asset>& characters) {
    const auto design = zandrel_design::load_embedded();
    const auto tuning = zandrel_design::load_zandrel_embedded();
    if (!design || !tuning) throw std::runtime_error("the embedded design does not load");
    std::map<std::string, double> masses;
    for (const auto& assignment : design->mass_model.characters) {
        const Asset* asset = nullptr;
        for (const Asset& a : characters)
            if (a.key == assignment.asset_key) asset = &a;
        // A character the model names but the given list lacks gets no entry, rather than a mass
        // of 0 that would look lightest of all.
        if (asset == nullptr) continue;
        double mass = 0.0;
        for (const auto& component : assignment.components) {
            const double d = density(component.classification, tuning->mass);
            for (const Component& c : asset->components)
                if (c.name == component.component_name) mass += d * fill_area(*asset, c);
        }
        masses[assignment.asset_key] = mass;
    }
    return masses;
}

void check_rogue_is_lightest(const std::vector<Asset>& characters) {
    const auto masses = movement_masses(characters);
    const auto rogue = masses.find("rogue");
    if (rogue == masses.end()) throw std::logic_error("the rogue is not drawn");
    std::ostringstream faults;
    // The negated comparison also catches equal masses and NaN. Faults are gathered first so that
    // one throw names them all.
    for (const auto& [key, mass] : masses)
        if (key != rogue->first && !(mass > rogue->second))
            faults << "\n  " << key << " weighs " << mass << ", not more than the rogue's " << rogue->second;
    if (!faults.str().empty())
        throw std::logic_error(
            "the rogue must be lighter than every other character, so that it alone "
            "is the fastest:" +
            faults.str());
}

}  // namespace content_gen
