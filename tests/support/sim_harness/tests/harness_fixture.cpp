// The mixed world shared by the harness tests.
#include "harness_fixture.hpp"

#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace harness_test {

namespace {

zandrel_world_data::movement::WorldPosition arena_spot() {
    const auto map = zandrel_subworld04::Subworld04Map::from_room(0, kArenaRoomX, kArenaRoomY);
    // Four cells clear all round: room for the whole brawl to start out of the trees.
    const auto open = map.open_ground_position(11, 4);
    // Thrown, not returned as a HarnessError, so it also leaves mixed_options() and a running
    // scenario as an exception.
    if (!open) throw std::runtime_error("the test arena has no open ground");
    return {open->x, open->y};
}

}  // namespace

zandrel_world_data::movement::WorldPosition room_centre(std::int32_t rx, std::int32_t ry, std::int32_t dx,
                                                        std::int32_t dy) {
    // Rooms repeat every 23 by 13 tiles, and 11 and 6 are the middle offsets in 0 to 22 and 0 to
    // 12. Room (10, 10) gives tile (241, 136); a dx of 1 gives (242, 136).
    const glm::vec2 c = zandrel_subzandrel::world_map::tile_center({rx * 23 + 11 + dx, ry * 13 + 6 + dy});
    return {c.x, c.y};
}

sim_harness::SimOptions mixed_options() { return {{arena_spot(), room_centre(10, 10)}}; }

// The scenario holds only the seed, by value, and builds everything else from it and from
// constants. run_rollback_check() calls it once for each twin and needs the same world both times.
sim_harness::Scenario mixed_scenario(std::uint64_t seed) {
    return [seed](sim_harness::HeadlessSim& sim)
               -> engine::Result<sim_harness::ScenarioSetup, sim_harness::HarnessError> {
        using sim_harness::ArenaPlacement;
        using sim_harness::OverworldPlacement;
        const auto spot = arena_spot();
        struct Who {
            const char* character;
            std::variant<OverworldPlacement, ArenaPlacement> placement;
        };
        const auto at = [&](float dx, float dy) {
            return ArenaPlacement{0, kArenaRoomX, kArenaRoomY,
                                  zandrel_world_data::movement::WorldPosition{spot.x + dx, spot.y + dy}};
        };
        const Who cast[] = {
            {"hammerer", at(-1.5f, 0.0f)},
            {"mage", at(1.5f, 0.0f)},
            {"hammerer", at(0.0f, 1.5f)},
            {"mage", at(0.0f, -1.5f)},
            {"zafire", OverworldPlacement{room_centre(10, 10)}},
            {"sorcerer", OverworldPlacement{room_centre(10, 10, 1)}},
        };
        std::vector<sim_harness::BotBinding> bots;
        std::uint64_t actor = 1;
        for (const Who& who : cast) {
            sim_harness::CharacterSpawn spawn;
            spawn.character = who.character;
            spawn.actor_id = actor;
            // Actors 1 to 6 get owners 101 to 106. Odd ids join team 1 and even ones team 0, which
            // sets the two hammerers against the two mages.
            spawn.owner = 100 + actor;
            spawn.team = static_cast<std::uint8_t>(actor % 2);
            spawn.placement = who.placement;
            auto character = sim.spawn_character(spawn);
            if (!character) return engine::Err(character.error());
            // Each bot has its own seed: with seed 7 they run from 7001 to 7006. The factor 1000
            // keeps neighbouring scenario seeds from sharing one.
            bots.push_back({*character, sim_harness::ScriptedBot(seed * 1000 + actor)});
            ++actor;
        }
        // Ankhs on the tiles round the Overworld pair, so that their first steps run into one.
        std::uint32_t link = 7;
        // The pair stands at offsets 0 and 1. These tiles close both ends of the row, the north of
        // the first character and the south of the second.
        for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{2, 0}, std::pair{0, -1}, std::pair{1, 1}})
            sim.spawn_ankh(link++, room_centre(10, 10, dx, dy));

        using zandrel_subworld04::Arenas;
        using zandrel_subworld04::Subworld04Map;
        const auto open = [](std::uint32_t room_x) {
            // room_x is captured by value, since the change runs long after this call has
            // returned.
            return [room_x](sim_harness::HeadlessSim& s) {
                s.world().resource_mut<Arenas>()->insert(Subworld04Map::from_room(1, room_x, 30));
            };
        };
        // A change is applied again whenever its tick is replayed: with two ticks of rollback, the
        // one of tick 25 runs on the twin in frames 25, 26 and 27. Each may therefore depend only
        // on the simulation it is given.
        std::vector<sim_harness::ScheduledChange> changes = {
            {kArenaChangeTicks[0], open(20)},
            {kArenaChangeTicks[1], open(21)},
            {kArenaChangeTicks[2],
             [](sim_harness::HeadlessSim& s) { (void)s.world().resource_mut<Arenas>()->remove(1); }},
        };
        return sim_harness::ScenarioSetup{std::move(bots), std::move(changes)};
    };
}

}  // namespace harness_test
