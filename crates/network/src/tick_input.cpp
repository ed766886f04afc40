// Copying the tick's input into the intents.
#include "zandrel_network/tick_input.hpp"
#include "engine/ecs/ecs.hpp"

namespace zandrel_network {

using namespace zandrel_world_data::input;

// A value outside the enumeration gives the text with the question mark.
std::string_view to_string(PredictionSet set) {
    switch (set) {
        case PredictionSet::PrepareInput:
            return "PrepareInput";
    }
    return "PredictionSet(?)";
}

// The query matches only entities that have the input state and all ten intents, so a character
// lacking one intent gets none of them. Each run overwrites every intent, which also clears a
// button that is no longer held.
void apply_tick_player_input(
    engine::Query<const PlayerInputState&, engine::Mut<MovementIntent>, engine::Mut<GazeIntent>,
                  engine::Mut<AttackIntent>, engine::Mut<AttackSecondaryIntent>, engine::Mut<RunIntent>,
                  engine::Mut<DashIntent>, engine::Mut<JumpIntent>, engine::Mut<FlyIntent>,
                  engine::Mut<PortalIntent>, engine::Mut<DeathConfirmIntent>>
        characters) {
    // The names bind by position, so a new intent has to take the same place here and in the
    // query.
    for (auto [state, movement, gaze, attack, secondary, run, dash, jump, fly, portal, confirm] :
         characters) {
        const PlayerInput& in = state.value;
        *movement = in.movement;
        *gaze = in.gaze;
        *attack = in.attack;
        *secondary = in.attack_secondary;
        *run = in.run;
        *dash = in.dash;
        *jump = in.jump;
        *fly = in.fly;
        *portal = in.portal;
        *confirm = in.death_confirm;
    }
}

}  // namespace zandrel_network
