// A headless app with the render plugin (no GL): stores, transforms, visibility and cameras as in a game.
#pragma once

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

namespace render_test {

// Runs the window and render plugins headless, so a test can spawn entities, step a frame and read
// the results from the world.
struct HeadlessApp {
    engine::App app;
    explicit HeadlessApp(std::uint32_t width = 1024, std::uint32_t height = 640) {
        engine::WindowPlugin window;
        window.headless = true;
        window.primary.width = width;
        window.primary.height = height;
        (void)window.try_build(app);
        app.add_plugins(engine::RenderPlugin{.headless = true});
    }
    engine::World& world() { return app.world(); }
    // The step is the same on every call, so results do not depend on the wall clock.
    void frame() { app.update_by(engine::Duration{16'666'667}); }
    template <class T>
    engine::AssetStore<T>& store() {
        // The pointer is dereferenced unchecked: T must be an asset type whose store already
        // exists.
        return *app.world().resource<engine::AssetStore<T>>();
    }
    engine::Entity camera(engine::ViewExtent extent, glm::vec3 at = glm::vec3(0.0f)) {
        engine::OrthoProjection p;
        p.extent = extent;
        // The area is computed during a frame, so call frame() before reading it.
        return world().spawn_with(engine::RenderCamera{}, p, engine::Transform::from_xyz(at.x, at.y, at.z));
    }
};

}  // namespace render_test
