// Developer check of the data built into the program: loads everything the client and the server load
// at start-up, in their order, and prints what came out. The first failure ends it like start-up does.
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

using namespace zandrel_content;

int fail(const std::string& diagnostic) {
    std::fprintf(stderr, "Error: %s\n", diagnostic.c_str());
    return 1;
}

float weighted(const derived::DensityAreas& a, const zandrel_design::MassConfig& m) {
    return a.weightless * m.weightless_density_factor + a.very_light * m.very_light_density_factor +
           a.light * m.light_density_factor + a.medium * m.medium_density_factor +
           a.heavy * m.heavy_density_factor + a.very_heavy * m.very_heavy_density_factor;
}

}  // namespace

int main() {
    auto config = zandrel_configs::load_embedded();
    if (!config) return fail(config.error().to_string());
    const auto tick = config->simulation.tick_duration();
    if (!tick) return fail("runtime configuration has no valid tick rate");
    const auto snapshot = config->network.snapshot_interval_for(config->simulation.ticks_per_second);
    if (!snapshot) return fail("runtime configuration has no valid snapshot rate");

    auto tuning = zandrel_design::load_zandrel_embedded();
    if (!tuning) return fail(tuning.error().debug());
    auto design = zandrel_design::load_embedded();
    if (!design) return fail(design.error().debug());

    auto content = manifest::RuntimeContent::load_embedded();
    if (!content) return fail(content.error().debug());
    auto hammer = derived::HammerCombatGeometry::from_content(*content);
    if (!hammer) return fail(hammer.error().debug());
    auto hurt = derived::CharacterHurtGeometryCatalog::from_content(*content);
    if (!hurt) return fail(hurt.error().debug());
    auto eyes = derived::MageEyeGeometry::from_content(*content);
    if (!eyes) return fail(eyes.error().debug());
    auto collision = derived::CharacterCollisionGeometryCatalog::from_content(*content);
    if (!collision) return fail(collision.error().debug());
    auto tree = derived::prop_collision_geometry(*content, "tree");
    if (!tree)
        return fail(
            fmt::format("the embedded tree Asset has valid collision Regions: {}", tree.error().debug()));

    // Only the authoritative server builds these; checked here so the built-in data serves it too.
    auto health = derived::CharacterHealthCatalog::from_content(*content, design->health_geometry);
    if (!health) return fail(health.error().debug());
    auto mass = derived::CharacterMassGeometryCatalog::from_content(*content, design->mass_model);
    if (!mass) return fail(mass.error().debug());

    fmt::print("runtime configuration: {} ticks per second, {} snapshots per second\n",
               config->simulation.ticks_per_second, config->network.snapshot_send_hz);
    fmt::print("design: {} character profiles\n", design->profiles.size());
    fmt::print("content: {} characters, {} props, {} items, {} terrain, {} weapons and the hammer\n",
               content->character_manifests.size(), content->prop_manifests.size(),
               content->item_manifests.size(), content->terrain_manifests.size(),
               content->weapon_manifests.size());
    fmt::print(
        "hammer: radius {:.3f} m uncharged, {:.3f} m fully charged, {} attack regions, socket ({:.3f}, "
        "{:.3f})\n",
        hammer->attack_radius(0.0f), hammer->attack_radius(1.0f), hammer->attack_regions.size(),
        hammer->socket_offset.x, hammer->socket_offset.y);
    fmt::print("mage eyes: left ({:.3f}, {:.3f}) width {:.3f}, right ({:.3f}, {:.3f}) width {:.3f}\n",
               eyes->left_eye.center.x, eyes->left_eye.center.y, eyes->left_eye.width,
               eyes->right_eye.center.x, eyes->right_eye.center.y, eyes->right_eye.width);
    fmt::print("tree: {} collision shapes\n", tree->size());
    fmt::print("{:<12} {:>8} {:>6} {:>9} {:>11} {:>12}\n", "character", "max hp", "hurt", "collision",
               "body mass", "weapon mass");
    for (const auto& id : content->ids()) {
        const auto* hurt_entry = hurt->character(id);
        const auto* collision_entry = collision->character(id);
        fmt::print("{:<12} {:>8.2f} {:>6} {:>9} {:>11.4f} {:>12.4f}\n", id.text(),
                   health->max_hp(id).value_or(0.0f), hurt_entry ? hurt_entry->shapes.size() : 0,
                   collision_entry ? collision_entry->shapes.size() : 0,
                   weighted(mass->body(id).value_or(derived::DensityAreas{}), tuning->mass),
                   weighted(mass->equipped_weapon(id).value_or(derived::DensityAreas{}), tuning->mass));
    }
    fmt::print("map hash: {:#018x}\n", zandrel_subzandrel::world_map::MAP_HASH);
    return 0;
}
