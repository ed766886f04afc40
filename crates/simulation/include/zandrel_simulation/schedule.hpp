// Registration of the fixed-tick simulation and the sets that order one tick.
#pragma once

#include <string_view>

#include "engine/ecs/app.hpp"
#include "engine/ecs/label.hpp"

namespace zandrel_simulation {

// The three phases of one tick, in this order. Collision runs between `update_exertion` and
// `integrate_movement`; Resolution after the whole gameplay step.
enum class SimulationSet { GameplayStep, Collision, Resolution };

// The variant's name ("GameplayStep", "Collision", "Resolution"), for logs and diagnostics.
std::string_view to_string(SimulationSet set);

// Adds the simulation to the app's fixed update. `predicting` selects the client's form, which leaves out
// character and world separation and the authoritative damage of strikes and beams.
void add_simulation_step(engine::App& app, bool predicting);

// The same into any schedule (a server or a test that steps its own schedule).
void add_simulation_step(engine::App& app, engine::ScheduleLabel schedule, bool predicting);

}  // namespace zandrel_simulation
