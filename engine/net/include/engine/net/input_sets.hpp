// The fixed pre-update steps of this client's per-tick input: the game writes the tick's input, then the
// layer buffers it for sending and replay. Neither runs while a rollback replays recorded ticks.
#pragma once

#include "engine/ecs/fwd.hpp"

namespace engine::net {

enum class InputSet { WriteClientInputs, BufferClientInputs };

// Chains the two sets in FixedPreUpdate under the condition that no rollback is running.
void configure_input_sets(App& app);

}  // namespace engine::net
