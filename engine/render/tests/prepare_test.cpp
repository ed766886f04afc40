// Frame preparation: cameras in order, opaque and transparent passes, transparent back to front.
#include "fixture.hpp"

#include <gtest/gtest.h>

namespace {

using engine::Entity;

// Spawns drawables and cameras, runs a frame and then turns the world into a frame plan, whose
// per-camera lists hold indices into the shared items. The frame has to come first, because it
// updates the transforms, visibility and camera areas that belong to the spawned entities.
TEST(PrepareFrame, TransparentDrawsSortByZThenEntityAndOpaqueStaysApart) {
    render_test::HeadlessApp h;
    h.camera(engine::ViewExtent::Size(100, 100));
    engine::Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.indices = {0, 1, 2};
    const auto mesh = h.store<engine::Mesh>().add(m);
    auto& materials = h.store<engine::ColourMaterial>();
    // Alpha 0.5 sends this material to the transparent list, while white goes to the opaque one.
    const auto blended = materials.add(engine::ColourMaterial::of(engine::Colour::linear(1, 1, 1, 0.5f)));
    const auto opaque = materials.add(engine::ColourMaterial::of(engine::Colour::white()));
    auto spawn = [&](float z, const engine::AssetHandle<engine::ColourMaterial>& mat) {
        return h.world().spawn_with(engine::Mesh2d{mesh}, engine::ColourMaterial2d{mat},
                                    engine::Transform::from_xyz(0, 0, z));
    };
    // Here a and c tie at z = 2, so the entity decides between them, and b at z = 1 lies farther
    // back: the order is b, a, c.
    const Entity a = spawn(2.0f, blended);
    const Entity b = spawn(1.0f, blended);
    const Entity c = spawn(2.0f, blended);
    const Entity d = spawn(5.0f, opaque);
    h.frame();
    engine::FramePlan plan;
    engine::prepare_frame(h.world(), plan);
    ASSERT_EQ(plan.cameras.size(), 1u);
    std::vector<Entity> order;
    for (auto i : plan.cameras[0].transparent) order.push_back(plan.items[i].entity);
    EXPECT_EQ(order, (std::vector<Entity>{b, a, c}));
    ASSERT_EQ(plan.cameras[0].opaque.size(), 1u);
    EXPECT_EQ(plan.items[plan.cameras[0].opaque[0]].entity, d);
    // Four drawn entities take 16 values each, whichever list they are in.
    EXPECT_EQ(plan.packed.size(), 16u * 4u);
}

TEST(PrepareFrame, CamerasDrawByOrderThenEntityAndAZeroSizeWindowDrawsNothing) {
    render_test::HeadlessApp h;
    const Entity first = h.camera(engine::ViewExtent::Height(1));
    const Entity second = h.camera(engine::ViewExtent::Height(1));
    const Entity early = h.camera(engine::ViewExtent::Height(1));
    // The camera spawned last gets the lowest order and must come first; the other two tie and
    // keep entity order.
    h.world().get_mut<engine::RenderCamera>(early)->order = -1;
    h.frame();
    engine::FramePlan plan;
    engine::prepare_frame(h.world(), plan);
    ASSERT_EQ(plan.cameras.size(), 3u);
    EXPECT_EQ(plan.cameras[0].entity, early);
    EXPECT_EQ(plan.cameras[1].entity, first);
    EXPECT_EQ(plan.cameras[2].entity, second);

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    engine::push_event(h.world(), e);  // 0 × 0
    h.frame();
    // The plan still holds three cameras from the first call, so this also checks that preparing
    // again drops them.
    engine::prepare_frame(h.world(), plan);
    EXPECT_TRUE(plan.cameras.empty());
}

}  // namespace
