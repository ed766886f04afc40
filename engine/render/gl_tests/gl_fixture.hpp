// A real window (Xvfb in the tests) with the GL renderer and one camera whose world units are window pixels,
// centred: world (0, 0) is the middle of the window and +y is up. Pixels are read back from the picture.
#pragma once

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace render_gl_test {

using Pixel = std::array<int, 4>;

struct GlScene : ::testing::Test {
    static constexpr std::uint32_t W = 1024, H = 640;
    engine::App app;
    engine::Entity camera;

    void SetUp() override {
        engine::WindowPlugin window;
        window.primary.width = W;
        window.primary.height = H;
        window.primary.resizable = false;
        window.primary.present_mode = engine::PresentMode::Immediate;
        auto opened = window.try_build(app);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        app.add_plugins(engine::RenderPlugin{});
        ASSERT_TRUE(app.world().has_resource<engine::NativeWindow>());
        engine::OrthoProjection p;
        p.extent = engine::ViewExtent::Size(static_cast<float>(W), static_cast<float>(H));
        camera = world().spawn_with(engine::RenderCamera{}, p, engine::Transform{});
    }
    engine::World& world() { return app.world(); }
    template <class T>
    engine::AssetStore<T>& store() {
        return *app.world().resource<engine::AssetStore<T>>();
    }
    void frame() { app.update_by(engine::Duration{16'666'667}); }
    engine::CapturedImage picture() {
        auto shot = engine::capture_window(world());
        EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
        return shot ? std::move(*shot) : engine::CapturedImage{};
    }
    static Pixel px(const engine::CapturedImage& image, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = image.at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // World point at the centre of window pixel (x, y) counted from the top-left.
    static glm::vec2 at_pixel(float x, float y) { return {x - W / 2.0f + 0.5f, H / 2.0f - y - 0.5f}; }

    static engine::Mesh rect_mesh(glm::vec2 min, glm::vec2 max) {
        engine::Mesh m;
        m.positions = {{min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}};
        m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        m.indices = {0, 1, 2, 0, 2, 3};
        return m;
    }
    engine::Entity rect(glm::vec2 min, glm::vec2 max, float z, engine::Colour colour,
                        engine::AlphaMode mode = engine::AlphaMode::Auto) {
        engine::ColourMaterial material = engine::ColourMaterial::of(colour);
        material.alpha_mode = mode;
        return world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(rect_mesh(min, max))},
                                  engine::ColourMaterial2d{store<engine::ColourMaterial>().add(material)},
                                  engine::Transform::from_xyz(0, 0, z));
    }
};

}  // namespace render_gl_test
