// The program's pad library behind ControllerInput: SDL's game controllers.
#pragma once

#include <memory>

#include "zandrel_client/controller/controller_input.hpp"

namespace zandrel_client::controller {

// SDL2's game-controller API; opening sets the hints and starts the subsystem, which needs no window.
std::shared_ptr<GamepadBackend> sdl_gamepad_backend();

}  // namespace zandrel_client::controller
