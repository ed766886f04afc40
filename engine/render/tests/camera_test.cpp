// The orthographic area that the camera update computes from the viewport.
#include "fixture.hpp"

#include <gtest/gtest.h>

namespace {

using engine::ViewExtent;

// Each test sets a camera's extent, scale or viewport through the world, runs a frame so the
// projection's area is recomputed, and reads that area back.
TEST(OrthoArea, FollowsTheViewportAspectOrStretches) {
    struct Case {
        ViewExtent extent;
        float scale;
        float width, height;  // of the area
    };
    // The window's aspect is 1024 / 640 = 1.6, so a height of 9.375 gives a width of 15, and scale
    // 2 doubles both sides. The fixed size stays 21 × 13 although its aspect is not 1.6.
    for (const Case& c : {Case{ViewExtent::Height(9.375f), 1.0f, 15.0f, 9.375f},
                          Case{ViewExtent::Size(21.0f, 13.0f), 1.0f, 21.0f, 13.0f},
                          Case{ViewExtent::Height(9.375f), 2.0f, 30.0f, 18.75f}}) {
        render_test::HeadlessApp h(1024, 640);
        const engine::Entity cam = h.camera(c.extent);
        auto p = h.world().get_mut<engine::OrthoProjection>(cam);
        p->scale = c.scale;
        h.frame();
        const engine::Rect area = h.world().get<engine::OrthoProjection>(cam)->area;
        EXPECT_FLOAT_EQ(area.width(), c.width) << c.scale;
        EXPECT_FLOAT_EQ(area.height(), c.height) << c.scale;
        EXPECT_FLOAT_EQ(area.min.x, -c.width / 2) << "origin (0.5, 0.5) centres the view";
    }
}

TEST(OrthoArea, UsesTheViewportNotTheWindowAndSurvivesAZeroSize) {
    render_test::HeadlessApp h(1024, 640);
    const engine::Entity cam = h.camera(ViewExtent::Height(10.0f));
    // The viewport's aspect is 2, so height 10 gives width 20; the window's aspect would give 16.
    h.world().get_mut<engine::RenderCamera>(cam)->viewport = engine::Viewport{{0, 0}, {200, 100}};
    h.frame();
    EXPECT_FLOAT_EQ(h.world().get<engine::OrthoProjection>(cam)->area.width(), 20.0f);
    // A zero height gives no aspect, so the expected 20 is the area left by the frame before.
    h.world().get_mut<engine::RenderCamera>(cam)->viewport = engine::Viewport{{0, 0}, {0, 0}};
    h.frame();
    EXPECT_FLOAT_EQ(h.world().get<engine::OrthoProjection>(cam)->area.width(), 20.0f) << "kept, not NaN";
}

}  // namespace
