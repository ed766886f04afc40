// The event pump: the one place that takes events from SDL, translating each into keyboard, pointer,
// window and gamepad state. Headless windows run the same translation on injected events.
#pragma once

#include "backend.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

struct PumpSettings {
    bool exit_on_close = true;
};

void refresh_sizes(Window& window, const WindowBackend& backend);
void pump_window_events(World& world);

}  // namespace engine
