// Shared helpers of the harness tests: unwrapping results, and a small mixed world (an arena brawl of
// hammerers and mages beside an Overworld pair that jumps, flies, blinks and uses portals).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "sim_harness/bots.hpp"
#include "sim_harness/headless.hpp"
#include "sim_harness/rollback_check.hpp"

namespace harness_test {

template <class T, class E>
T must(engine::Result<T, E> result) {
    if (!result) throw std::runtime_error(to_string(result.error()));
    return std::move(result).value();
}

inline std::unique_ptr<sim_harness::HeadlessSim> make_sim(sim_harness::Form form,
                                                          sim_harness::SimOptions options = {}) {
    return must(sim_harness::HeadlessSim::create(form, std::move(options)));
}

// The room the arena of slot 0 is built from, and the spot its fighters gather round.
inline constexpr std::uint16_t kArenaRoomX = 50;
inline constexpr std::uint16_t kArenaRoomY = 50;

// Centre of the open tile in the middle of Overworld room (rx, ry), shifted `dx` tiles east and `dy` south.
zandrel_world_data::movement::WorldPosition room_centre(std::int32_t rx, std::int32_t ry, std::int32_t dx = 0,
                                                        std::int32_t dy = 0);

// Respawn points: the middle of the brawl and the middle of the Overworld pair's room.
sim_harness::SimOptions mixed_options();

// Two hammerers and two mages close together in arena 0, a zafire and a sorcerer side by side in one
// Overworld room ringed by Ankhs; every one played by a roaming bot seeded from `seed`. A second arena is
// opened, rebuilt from another room and closed again while they play (kArenaChangeTicks).
inline constexpr std::uint64_t kArenaChangeTicks[] = {25, 40, 2'500};
sim_harness::Scenario mixed_scenario(std::uint64_t seed);

}  // namespace harness_test
