// A real window (Xvfb in the tests) with the renderer and one camera whose world units are window pixels,
// world (0, 0) in the middle, +y up; the drawn picture is read back per pixel.
#pragma once

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace material_gl_test {

using Pixel = std::array<int, 4>;

struct MaterialScene : ::testing::Test {
    static constexpr std::uint32_t W = 256, H = 160;
    engine::App app;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
        engine::WindowPlugin window;
        window.primary.width = W;
        window.primary.height = H;
        window.primary.resizable = false;
        window.primary.present_mode = engine::PresentMode::Immediate;
        auto opened = window.try_build(app);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        app.add_plugins(engine::RenderPlugin{});
        engine::OrthoProjection p;
        p.extent = engine::ViewExtent::Size(static_cast<float>(W), static_cast<float>(H));
        world().spawn_with(engine::RenderCamera{}, p, engine::Transform{});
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
    // The pixel under world point (x, y).
    static Pixel at(const engine::CapturedImage& image, float x, float y) {
        const auto px = static_cast<std::uint32_t>(x + W / 2.0f);
        const auto py = static_cast<std::uint32_t>(H / 2.0f - y);
        const std::uint8_t* p = image.at(px, py);
        return {p[0], p[1], p[2], p[3]};
    }
    static engine::Mesh rect_mesh(glm::vec2 min, glm::vec2 max) {
        engine::Mesh m;
        m.positions = {{min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}};
        m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        m.indices = {0, 1, 2, 0, 2, 3};
        return m;
    }
};

// Each channel within `tolerance` of the expected value.
inline ::testing::AssertionResult near_pixel(const Pixel& got, const Pixel& want, int tolerance) {
    for (std::size_t i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ") vs ("
                   << want[0] << ", " << want[1] << ", " << want[2] << ", " << want[3] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace material_gl_test
