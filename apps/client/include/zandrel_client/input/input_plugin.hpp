// The player's input, read once per frame from the keyboard and the gamepads into ClientPlayerInput while
// the game window has focus (zero while it has none); F4 or a right-stick click steps the Overworld view.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/controller/controller_input.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_world_data/input.hpp"

namespace zandrel_client::input {

struct ClientInputFocus {
    bool focused = false;  // the primary window has keyboard focus
    bool seeded = false;   // focused has been taken from the window's own state once
    friend bool operator==(const ClientInputFocus&, const ClientInputFocus&) = default;
};

// Shorter than this a stick counts as at rest.
inline constexpr float kStickDeadZone = 0.15f;

using PrimaryWindows =
    engine::Query<engine::Entity, const engine::Window&, engine::With<engine::PrimaryWindow>>;
using Gamepads = engine::MainThreadResMut<controller::ControllerInput>;
using PendingPads = engine::OptionResMut<engine::ControllerDeviceQueue>;
// Characters with intents: gaze stays untouched until one exists.
using IntentHolders = engine::Query<const zandrel_world_data::input::MovementIntent&>;

void update_client_input_focus(engine::ResMut<ClientInputFocus> focus, PrimaryWindows windows,
                               engine::MessageReader<engine::WindowFocused> messages);
void clear_input_when_unfocused(engine::Res<ClientInputFocus> focus,
                                engine::ResMut<zandrel_network::ClientPlayerInput> input);
void collect_movement_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                            Gamepads pads, PendingPads pending,
                            engine::ResMut<zandrel_network::ClientPlayerInput> input);
void cycle_view_step(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                     engine::OptionRes<subzandrel::ActiveView> view, Gamepads pads, PendingPads pending,
                     engine::ResMut<subzandrel::ViewStep> step, engine::Local<bool> stick_was_held);
void collect_gaze_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                        IntentHolders controlled, Gamepads pads, PendingPads pending,
                        engine::ResMut<zandrel_network::ClientPlayerInput> input);
void collect_attack_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                          Gamepads pads, PendingPads pending,
                          engine::ResMut<zandrel_network::ClientPlayerInput> input);
void collect_locomotion_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                              Gamepads pads, PendingPads pending,
                              engine::ResMut<zandrel_network::ClientPlayerInput> input);
void collect_death_confirmation_input(engine::Res<engine::KeyboardInput> keys,
                                      engine::Res<ClientInputFocus> focus, Gamepads pads, PendingPads pending,
                                      engine::ResMut<zandrel_network::ClientPlayerInput> input);

// The eight systems above, chained in that order.
engine::Config player_input_chain();
// That chain in Update without run condition; inits nothing.
void add_player_input_systems(engine::App& app);

}  // namespace zandrel_client::input
