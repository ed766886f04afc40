// Transform propagation and the on-demand world matrix of one entity.
#include "fixture.hpp"

#include <gtest/gtest.h>

namespace {

using engine::Entity;
using engine::Transform;

TEST(Transforms, PropagateDownTheHierarchyAfterPostUpdate) {
    render_test::HeadlessApp h;
    const Entity root = h.world().spawn_with(Transform::from_xyz(10, 0, 0));
    Transform scaled = Transform::from_xyz(1, 2, 0);
    scaled.scale = {2, 2, 1};
    const Entity mid = h.world().spawn_with(scaled);
    const Entity leaf = h.world().spawn_with(Transform::from_xyz(1, 0, 0.5f));
    h.world().set_parent(mid, root);
    h.world().set_parent(leaf, mid);
    h.frame();
    const glm::vec3 leaf_at = h.world().get<engine::GlobalTransform>(leaf)->translation();
    EXPECT_EQ(leaf_at, glm::vec3(13, 2, 0.5f));
    const auto direct = engine::world_transform(h.world(), leaf);
    ASSERT_TRUE(direct.has_value()) << direct.error();
    EXPECT_EQ(glm::vec3((*direct)[3]), leaf_at);

    // The on-demand form reads the locals as they are now, before the next propagation.
    h.world().get_mut<Transform>(root)->translation.x = 20;
    EXPECT_EQ((*engine::world_transform(h.world(), leaf))[3].x, 23.0f);
}

// Propagation starts only from roots: below an entity without a transform, and after a parent is despawned
// on its own, the transformed children place themselves from their own locals.
TEST(Transforms, ChildrenOfAnUntransformedOrDespawnedParentStartTheirOwnSubtrees) {
    render_test::HeadlessApp h;
    const Entity bare = h.world().spawn();
    const Entity placed = h.world().spawn_with(Transform::from_xyz(10, 0, 0));
    const Entity under_bare = h.world().spawn_with(Transform::from_xyz(3, 0, 0));
    const Entity under_placed = h.world().spawn_with(Transform::from_xyz(4, 0, 0));
    const Entity leaf = h.world().spawn_with(Transform::from_xyz(0, 1, 0));
    h.world().set_parent(under_bare, bare);
    h.world().set_parent(under_placed, placed);
    h.world().set_parent(leaf, under_bare);
    h.frame();
    const auto at = [&](Entity e) { return h.world().get<engine::GlobalTransform>(e)->translation(); };
    EXPECT_EQ(at(under_bare), glm::vec3(3, 0, 0));
    EXPECT_EQ(at(leaf), glm::vec3(3, 1, 0));
    EXPECT_EQ(at(under_placed), glm::vec3(14, 0, 0));

    h.world().despawn(placed);
    h.world().get_mut<Transform>(under_placed)->translation.y = 2;
    h.frame();
    EXPECT_EQ(at(under_placed), glm::vec3(4, 2, 0));
}

TEST(Transforms, WorldTransformFailsOnABrokenChain) {
    render_test::HeadlessApp h;
    const Entity root = h.world().spawn();  // no Transform
    const Entity child = h.world().spawn_with(Transform{});
    h.world().set_parent(child, root);
    EXPECT_FALSE(engine::world_transform(h.world(), child).has_value());
    EXPECT_FALSE(engine::world_transform(h.world(), h.world().spawn()).has_value());
}

}  // namespace
