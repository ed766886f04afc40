// Which of SDL's video drivers may open the game's window: only those that show it to a player.
#pragma once

#include "engine/core/process.hpp"

namespace zandrel_client::app {

// Unless SDL_VIDEODRIVER names a driver, hands SDL every driver it has that shows a window, in its own order,
// so that without a display the window fails with SDL's text instead of opening on an invisible stand-in
// (offscreen, dummy). Wayland is left out without WAYLAND_DISPLAY and XDG_RUNTIME_DIR: its library would
// print a line of its own.
void prefer_visible_video_drivers(const engine::EnvLookup& env);

}  // namespace zandrel_client::app
