// Injecting an event: onto the window backend's queue, so that it takes the path of a real one.
#include "engine/window/sdl_events.hpp"

#include "backend.hpp"
#include "engine/core/log.hpp"

namespace engine {

void push_event(World& world, const SDL_Event& event) {
    if (auto* native = world.resource<NativeWindow>()) {
        native->backend().push(event);
        return;
    }
    log::warn("window", "event pushed without a window");
}

}  // namespace engine
