// Developer check of the data built into the program: loads everything the client and the server load
// at start-up, in their order, builds every rule of the tick from it and prints what came out. The first
// failure ends it like start-up does: one "Error: " line and status 1.
#include <fmt/format.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/debug_text.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

using namespace zandrel_content;

int fail(std::string_view diagnostic) {
    std::fprintf(stderr, "Error: %.*s\n", static_cast<int>(diagnostic.size()), diagnostic.data());
    return 1;
}

// The whole report is written at once, so that a failing write (a full disk, a closed pipe) is seen and
// ends the program with status 1 instead of being lost in a buffer.
int write_report(const std::string& report) {
    const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size();
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail("the report could not be written to standard output");
    return 0;
}

}  // namespace

// An exception here is a fault of the check itself, and ending with it is the right end.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    // Quoted and escaped: an argument may hold anything, and the error stays on one line.
    if (argc > 1) return fail("data_check takes no arguments, got " + engine::debug_quoted(argv[1]));

    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    if (!documents) return fail(documents.error().diagnostic);
    const auto& config = documents->config;
    const auto snapshot = config.network.snapshot_interval_for(config.simulation.ticks_per_second);
    if (!snapshot) return fail("runtime configuration has no valid snapshot rate");
    auto built = zandrel_subzandrel::GameRules::from_documents(*documents);
    if (!built) return fail(built.error().diagnostic);
    const zandrel_subzandrel::GameRules& rules = *built;
    auto tree = derived::prop_collision_geometry(documents->content, "tree");
    if (!tree)
        return fail(
            fmt::format("the embedded tree Asset has valid collision Regions: {}", tree.error().debug()));

    const auto& content = documents->content;
    std::string out;
    const auto to = std::back_inserter(out);
    fmt::format_to(to, "runtime configuration: {} ticks per second, {} snapshots per second\n",
                   config.simulation.ticks_per_second, config.network.snapshot_send_hz);
    fmt::format_to(to, "tick: {} ns, walking step {} ticks, {} s per movement step\n",
                   rules.tick_duration.count(), rules.tile_steps.step_ticks, rules.movement.seconds_per_tick);
    fmt::format_to(to, "design: {} character profiles\n", documents->design.profiles.size());
    fmt::format_to(to, "content: {} characters, {} props, {} items, {} terrain, {} weapons and the hammer\n",
                   content.character_manifests.size(), content.prop_manifests.size(),
                   content.item_manifests.size(), content.terrain_manifests.size(),
                   content.weapon_manifests.size());
    const auto& hammer = rules.hammer_geometry;
    fmt::format_to(to,
                   "hammer: radius {:.3f} m uncharged, {:.3f} m fully charged, {} attack regions, socket "
                   "({:.3f}, {:.3f})\n",
                   hammer.attack_radius(0.0f), hammer.attack_radius(1.0f), hammer.attack_regions.size(),
                   hammer.socket_offset.x, hammer.socket_offset.y);
    const auto& eyes = rules.mage_eyes;
    fmt::format_to(to, "mage eyes: left ({:.3f}, {:.3f}) width {:.3f}, right ({:.3f}, {:.3f}) width {:.3f}\n",
                   eyes.left_eye.center.x, eyes.left_eye.center.y, eyes.left_eye.width,
                   eyes.right_eye.center.x, eyes.right_eye.center.y, eyes.right_eye.width);
    fmt::format_to(to, "tree: {} collision shapes\n", tree->size());
    fmt::format_to(to, "{:<12} {:>8} {:>6} {:>9} {:>11} {:>12}\n", "character", "max hp", "hurt", "collision",
                   "body mass", "weapon mass");
    for (const auto& id : content.ids()) {
        const auto* hurt = rules.hurt.character(id);
        const auto* collision = rules.collision.character(id);
        const auto mass = rules.masses.character(id).value_or(zandrel_world_data::mass::CharacterMass{});
        fmt::format_to(to, "{:<12} {:>8.2f} {:>6} {:>9} {:>11.4f} {:>12.4f}\n", id.text(),
                       rules.health.max_hp(id).value_or(0.0f), hurt ? hurt->shapes.size() : 0,
                       collision ? collision->shapes.size() : 0, mass.body, mass.equipped_weapon);
    }
    fmt::format_to(to, "map hash: {:#018x}\n", zandrel_subzandrel::world_map::MAP_HASH);
    return write_report(out);
}
