// Visibility: hiding is inherited and cannot be overridden below; layers are per entity; in view means
// overlapping an active camera's world rectangle on a shared layer.
#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Entity;
using engine::LayerMask;
using engine::Visibility;
using engine::VisibilityState;

struct VisibilityTest : ::testing::Test {
    render_test::HeadlessApp h{1000, 1000};
    Entity camera;
    void SetUp() override { camera = h.camera(engine::ViewExtent::Size(10.0f, 10.0f)); }  // x, y in −5 … 5
    Entity box(float x, float y, float half = 0.5f) {
        engine::Mesh m;
        m.positions = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
        m.indices = {0, 1, 2, 0, 2, 3};
        return h.world().spawn_with(engine::Mesh2d{h.store<engine::Mesh>().add(std::move(m))},
                                    engine::Transform::from_xyz(x, y, 0));
    }
    VisibilityState state(Entity e) { return *h.world().get<VisibilityState>(e); }
};

TEST_F(VisibilityTest, HiddenAncestorHidesEverythingBelowEvenVisible) {
    const Entity parent = box(0, 0);
    const Entity child = box(1, 0);
    const Entity grandchild = box(2, 0);
    h.world().set_parent(child, parent);
    h.world().set_parent(grandchild, child);
    struct Case {
        Visibility parent, child;
        bool child_shown, grandchild_shown;
    };
    for (const Case& c : {Case{Visibility::Inherited, Visibility::Inherited, true, true},
                          Case{Visibility::Hidden, Visibility::Visible, false, false},
                          Case{Visibility::Visible, Visibility::Hidden, false, false},
                          Case{Visibility::Inherited, Visibility::Visible, true, true}}) {
        h.world().insert(parent, c.parent);
        h.world().insert(child, c.child);
        h.frame();
        EXPECT_EQ(state(child).shown, c.child_shown) << int(c.parent) << "/" << int(c.child);
        EXPECT_EQ(state(grandchild).shown, c.grandchild_shown) << int(c.parent) << "/" << int(c.child);
        EXPECT_EQ(state(grandchild).in_view, c.grandchild_shown);
    }
}

TEST_F(VisibilityTest, LayersAreNotInherited) {
    const Entity parent = box(0, 0);
    const Entity child = box(1, 0);
    h.world().set_parent(child, parent);
    h.world().insert(parent, LayerMask::of({1}));
    h.frame();
    EXPECT_FALSE(state(parent).in_view) << "the camera shows layer 0 only";
    EXPECT_TRUE(state(child).in_view) << "a child without layers is on layer 0";
    h.world().insert(camera, LayerMask::of({1}));
    h.frame();
    EXPECT_TRUE(state(parent).in_view);
    EXPECT_FALSE(state(child).in_view);
}

TEST_F(VisibilityTest, InViewWhenTheBoxOverlapsAnActiveCameraRectangle) {
    struct Case {
        float x;
        bool in_view;
    };
    // The view ends at x = 5; a box of half-width 0.5 reaches it from 5.5 and leaves it beyond.
    for (const Case& c :
         {Case{0.0f, true}, Case{5.2f, true}, Case{5.5f, true}, Case{5.6f, false}, Case{-9.0f, false}}) {
        const Entity e = box(c.x, 0);
        h.frame();
        EXPECT_EQ(state(e).in_view, c.in_view) << c.x;
        EXPECT_TRUE(state(e).shown);
        h.world().despawn(e);
    }
}

TEST_F(VisibilityTest, HidingPassesThroughEntitiesWithoutVisibilityAndStopsAtADespawnedParent) {
    const Entity top = box(0, 0);
    const Entity bare = h.world().spawn();  // neither transform nor visibility
    const Entity child = box(1, 0);
    h.world().set_parent(bare, top);
    h.world().set_parent(child, bare);
    h.world().insert(top, Visibility::Hidden);
    h.frame();
    EXPECT_FALSE(state(child).shown);
    h.world().despawn(bare);
    h.frame();
    EXPECT_TRUE(state(child).shown) << "a child whose parent is gone is a root";
    EXPECT_TRUE(state(child).in_view);
}

// A character-like tree: a root with a cull group and one box 1 m to its right. The view is x, y in −5 … 5.
TEST_F(VisibilityTest, ACullGroupFarFromEveryViewIsLeftAsItWasUntilItsCircleNearsOne) {
    engine::CullGroup group;
    group.slack = 2.0f;
    group.margin = 1.0f;
    const Entity root =
        h.world().spawn_with(engine::Transform::from_xyz(0, 0, 0), Visibility::Inherited, group);
    const Entity part = box(1, 0);
    h.world().set_parent(part, root);
    h.frame();
    const engine::CullGroup* kept = h.world().get<engine::CullGroup>(root);
    // The farthest corner of the box, (1.5, 0.5), from the root.
    EXPECT_FLOAT_EQ(kept->reach, std::sqrt(2.5f));
    EXPECT_TRUE(state(part).in_view);

    const float radius = std::sqrt(2.5f) * 2.0f + 1.0f;
    struct Case {
        float root_x;
        bool culled, part_in_view;
        float part_global_x;  // the box's propagated x: the last one while culled
    };
    const Case cases[] = {
        {5.0f + radius + 0.1f, true, false, 1.0f},                   // the circle clears the view
        {5.0f + radius - 0.1f, false, false, 6.0f + radius - 0.1f},  // near: placed and tested, still outside
        {4.0f, false, true, 5.0f},                                   // the box reaches into the view
        {-40.0f, true, false, 5.0f},
    };
    for (const Case& c : cases) {
        h.world().get_mut<engine::Transform>(root)->translation.x = c.root_x;
        h.frame();
        EXPECT_EQ(h.world().get<engine::CullGroup>(root)->culled, c.culled) << c.root_x;
        EXPECT_EQ(state(part).in_view, c.part_in_view) << c.root_x;
        EXPECT_FLOAT_EQ(h.world().get<engine::GlobalTransform>(part)->translation().x, c.part_global_x)
            << c.root_x;
        EXPECT_FLOAT_EQ(h.world().get<engine::GlobalTransform>(root)->translation().x, c.root_x);
    }

    // A part added while the group is culled is not drawn until the group is near again.
    const Entity late = box(0, 0);
    h.world().set_parent(late, root);
    h.frame();
    EXPECT_FALSE(state(late).in_view);
    h.world().get_mut<engine::Transform>(root)->translation.x = 0.0f;
    h.frame();
    EXPECT_TRUE(state(late).in_view);
    EXPECT_TRUE(state(part).in_view);
}

TEST_F(VisibilityTest, OnlyAnInactiveCameraSeesItIsNotInView) {
    const Entity far = box(100, 0);
    const Entity second = h.camera(engine::ViewExtent::Size(10.0f, 10.0f), {100, 0, 0});
    h.frame();
    EXPECT_TRUE(state(far).in_view);
    h.world().get_mut<engine::RenderCamera>(second)->active = false;
    h.frame();
    EXPECT_FALSE(state(far).in_view);
}

}  // namespace
