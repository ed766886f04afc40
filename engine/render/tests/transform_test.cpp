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

TEST(Transforms, WorldTransformFailsOnABrokenChain) {
    render_test::HeadlessApp h;
    const Entity root = h.world().spawn();  // no Transform
    const Entity child = h.world().spawn_with(Transform{});
    h.world().set_parent(child, root);
    EXPECT_FALSE(engine::world_transform(h.world(), child).has_value());
    EXPECT_FALSE(engine::world_transform(h.world(), h.world().spawn()).has_value());
}

}  // namespace
