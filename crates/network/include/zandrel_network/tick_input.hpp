// The tick's input into the simulation: the set that prepares it and the copy of the input the networking
// layer holds for a character into its ten intents. The client, the test peer and the headless harness
// all feed the simulation through this one path.
#pragma once

#include <string_view>

#include "engine/ecs/fwd.hpp"
#include "engine/net/timeline.hpp"
#include "zandrel_world_data/input.hpp"

namespace zandrel_network {

// Everything that turns the tick's input into intents runs here, before the gameplay step.
enum class PredictionSet { PrepareInput };

// "PrepareInput".
std::string_view to_string(PredictionSet set);

using PlayerInputState = engine::net::ActionState<zandrel_world_data::input::PlayerInput>;

// Writes all ten intents from the character's input state on every run, equal or not, so every intent
// counts as changed in every tick, replayed ones included.
void apply_tick_player_input(
    engine::Query<
        const PlayerInputState&, engine::Mut<zandrel_world_data::input::MovementIntent>,
        engine::Mut<zandrel_world_data::input::GazeIntent>,
        engine::Mut<zandrel_world_data::input::AttackIntent>,
        engine::Mut<zandrel_world_data::input::AttackSecondaryIntent>,
        engine::Mut<zandrel_world_data::input::RunIntent>, engine::Mut<zandrel_world_data::input::DashIntent>,
        engine::Mut<zandrel_world_data::input::JumpIntent>, engine::Mut<zandrel_world_data::input::FlyIntent>,
        engine::Mut<zandrel_world_data::input::PortalIntent>,
        engine::Mut<zandrel_world_data::input::DeathConfirmIntent>>
        characters);

}  // namespace zandrel_network
