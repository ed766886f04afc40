// The two sources of a window: SDL2 video with a GL context, or a headless stand-in whose events come
// only from push_event. The pump talks to either through this interface.
#pragma once

#include "engine/window/window.hpp"

#include <SDL.h>

#include <cstdint>
#include <deque>

namespace engine {

class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    virtual bool headless() const = 0;
    virtual bool poll(SDL_Event& event) = 0;
    virtual void push(const SDL_Event& event) = 0;
    // Window size in logical px and drawable size in physical px.
    virtual void sizes(std::uint32_t& logical_w, std::uint32_t& logical_h, std::uint32_t& physical_w,
                       std::uint32_t& physical_h) const = 0;
    virtual bool has_focus() const = 0;
    virtual void present() = 0;
    virtual SDL_Window* window() const { return nullptr; }
    virtual SDL_GLContext gl_context() const { return nullptr; }
    virtual int swap_interval() const { return 0; }
    // Lets the stand-in follow an injected resize; SDL's own window knows its size.
    virtual void resized(std::uint32_t, std::uint32_t) {}
};

}  // namespace engine
