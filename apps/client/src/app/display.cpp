// Picking SDL's video drivers for the game window.
#include "display.hpp"

#include <SDL.h>

#include <string>
#include <string_view>

namespace zandrel_client::app {

void prefer_visible_video_drivers(const engine::EnvLookup& env) {
    if (env("SDL_VIDEODRIVER")) return;
    const bool wayland_possible = env("WAYLAND_DISPLAY") || env("XDG_RUNTIME_DIR");
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (name == "wayland" && !wayland_possible) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    // An empty hint would mean "any", the stand-ins included; a name SDL does not know fails as wanted.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

}  // namespace zandrel_client::app
