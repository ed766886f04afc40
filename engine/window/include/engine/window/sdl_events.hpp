// SDL-level access for the platform layer only (UI backends, tests): this frame's raw events and the
// injection path that tests use to drive the pump without a display. Game code never includes this.
#pragma once

#include "engine/ecs/world.hpp"

#include <SDL.h>

#include <vector>

namespace engine {

// Every event the pump took from SDL this frame, in order; a main-thread resource.
struct SdlFrameEvents {
    std::vector<SDL_Event> events;
};

// Queues an event for the next pump. Headless, this is the only source of events; with SDL video the event
// goes onto SDL's own queue (SDL_PushEvent) so it takes exactly the path of a real one.
void push_event(World& world, const SDL_Event& event);

}  // namespace engine
