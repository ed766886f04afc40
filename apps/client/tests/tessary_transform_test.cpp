// Component placement and layer numbering, and the embedded catalog drawn by them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tessary_fixtures.hpp"
#include "zandrel_client/tessary/component_transform.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace {

using namespace tessary_fixtures;
using zandrel_client::tessary::component_numbers;
using zandrel_client::tessary::component_world_transform;
using zandrel_client::tessary::ComponentTransform;
using zandrel_client::tessary::local_transform;

// A component's placement is its local transform followed by those of its ancestors, found by id
// in the same list. A link that leads nowhere, or back to a component already applied, ends the
// chain without an error.
TEST(TessaryTransform, ComposesParentChainsAndIgnoresUnresolvedOrLoopingLinks) {
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    struct Case {
        const char* what;
        std::vector<RuntimeComponent> components;
        std::size_t placed;  // index of the component placed
        Point expected;      // where its local origin lands
    };
    // In the first row the child's (1, 0) is turned to (0, 1) and moved to (1, 1). In the second,
    // (1, 0) moves to (2, 1) under the parent, then scales by (2, 3) to (4, 3). In the a/b loop
    // each transform counts once: (1, 0) + (0, 2) = (1, 2).
    const std::vector<Case> cases{
        {"quarter-turn parent",
         {at(component("p", 0), {1, 0}, quarter), parented(at(component("c", 0), {1, 0}), "p")},
         1,
         {1, 1}},
        {"scaled grandparent",
         {at(component("g", 0), {0, 0}, 0, {2, 3}), parented(at(component("p", 0), {1, 1}), "g"),
          parented(at(component("c", 0), {1, 0}), "p")},
         2,
         {4, 3}},
        {"unresolved parent",
         {component("a", 0), parented(at(component("c", 0), {0.5f, 2}), "nobody")},
         1,
         {0.5f, 2}},
        {"self-parent", {parented(at(component("s", 0), {3, 0}), "s")}, 0, {3, 0}},
        {"a -> b -> a",
         {parented(at(component("a", 0), {1, 0}), "b"), parented(at(component("b", 0), {0, 2}), "a")},
         0,
         {1, 2}},
    };
    for (const Case& c : cases) {
        const ComponentTransform t = component_world_transform(c.components[c.placed], c.components);
        const Point origin = t.apply(Point{0.0f, 0.0f});
        EXPECT_NEAR(origin.x, c.expected.x, 1e-6f) << c.what;
        EXPECT_NEAR(origin.y, c.expected.y, 1e-6f) << c.what;
    }
}

// The uneven scale makes the order visible: rotating before scaling would turn (1, 0) into (0, 1),
// leave y at 1 and land on (5, 1) instead of (5, 2).
TEST(TessaryTransform, AppliesScaleThenRotationThenTranslation) {
    const ComponentTransform t =
        local_transform({{5.0f, 0.0f}, std::numbers::pi_v<float> / 2.0f, {2.0f, 1.0f}});
    const Point p = t.apply(Point{1.0f, 0.0f});  // scaled to (2, 0), turned to (0, 2), moved to (5, 2)
    EXPECT_NEAR(p.x, 5.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);
}

// Numbers run from 0 over the filled components sorted by z index, and equal layers keep their
// list order. Components without a fill get no entry and leave no gap.
TEST(TessaryNumbers, NumberFilledComponentsStablyByLayer) {
    struct Case {
        std::vector<RuntimeComponent> components;
        // An empty number means that the id must be absent from the map.
        std::vector<std::pair<std::string, std::optional<std::uint32_t>>> expected;
    };
    // In the first row b and c share layer 0 and keep their order as 0 and 1, and a on layer 3
    // follows with 2. In the last row the sorted order is x (1), y (2), x (5), so x is written as
    // 0 and then overwritten with 2.
    const std::vector<Case> cases{
        {{component("a", 3), component("b", 0), component("c", 0)}, {{"a", 2}, {"b", 0}, {"c", 1}}},
        {{component("a", 3), component("b", 0, false), component("c", 0)}, {{"a", 1}, {"b", {}}, {"c", 0}}},
        // A repeated id keeps the later number.
        {{component("x", 5), component("x", 1), component("y", 2)}, {{"x", 2}, {"y", 1}}},
    };
    for (const Case& c : cases) {
        const auto numbers = component_numbers(c.components);
        for (const auto& [id, number] : c.expected) {
            const auto found = numbers.find(id);
            if (number) {
                // The assertion stops the test before an end iterator could be dereferenced.
                ASSERT_NE(found, numbers.end()) << id;
                EXPECT_EQ(found->second, *number) << id;
            } else {
                EXPECT_EQ(found, numbers.end()) << id;
            }
        }
    }
}

// Every fill vertex the client draws (top-level and nested, local pivots taken off) lands where the
// content library places it; the two placements differ only in cases the catalog must not use.
TEST(TessaryTransform, EmbeddedCatalogDrawsWhereTheContentLibraryPlaces) {
    namespace manifest_ns = zandrel_content::manifest;
    namespace derived = zandrel_content::derived;
    auto content = manifest_ns::RuntimeContent::load_embedded();
    ASSERT_TRUE(content) << content.error().text();
    // The list points into content, which must stay alive and unchanged while the list is used.
    // The hammer manifest is held outside the maps, so it is added by hand.
    std::vector<const RuntimeManifest*> manifests{&content->hammer};
    for (const auto& [id, m] : content->character_manifests) manifests.push_back(&m);
    for (const auto* map : {&content->prop_manifests, &content->item_manifests, &content->terrain_manifests,
                            &content->weapon_manifests})
        for (const auto& [key, m] : *map) manifests.push_back(&m);
    // Guards against a catalog that loads nearly empty, where the loops below would pass without
    // comparing much.
    ASSERT_GT(manifests.size(), 20u);

    // A failed ASSERT inside the lambda returns from the lambda only, so one misplaced component
    // does not stop the others from being checked.
    const auto check = [](const RuntimeManifest& m, const RuntimeComponent& c,
                          const ComponentTransform& drawn, const derived::Affine2& placed) {
        if (!c.mesh) return;
        const Point pivot = c.local_pivot.value_or(Point{0.0f, 0.0f});
        for (const Point v : c.mesh->vertices) {
            // The client's transform leaves the local pivot out, so it is subtracted from the
            // vertex first. The content library's transform takes the raw vertex and has to
            // account for the pivot itself.
            const Point d = drawn.apply(v - pivot), p = placed.apply(v);
            ASSERT_NEAR(d.x, p.x, 1e-5f) << m.asset_key << " component " << c.component_id;
            ASSERT_NEAR(d.y, p.y, 1e-5f) << m.asset_key << " component " << c.component_id;
        }
    };
    for (const RuntimeManifest* m : manifests) {
        for (const RuntimeComponent& c : m->components) {
            const ComponentTransform drawn = component_world_transform(c, m->components);
            const auto placed = derived::component_world_transform(c, m->components);
            // The content library's placement can fail where the client's cannot, so a catalog
            // component it refuses is reported here.
            ASSERT_TRUE(placed) << m->asset_key << " component " << c.component_id;
            check(*m, c, drawn, *placed);
            for (const RuntimeComponent& n : c.source_components) {
                // Parents of a nested component are looked up among its siblings in
                // source_components, not among the manifest's components.
                const auto inner = derived::component_world_transform(n, c.source_components);
                ASSERT_TRUE(inner) << m->asset_key << " component " << c.component_id << "/"
                                   << n.component_id;
                // The client applies just the nested component's own transform under its holder,
                // while the content library resolves its parent chain too. The two agree as long
                // as nested parents do not move their children.
                check(*m, n, drawn.then(local_transform(n.local_transform)), placed->then_inner(*inner));
            }
        }
    }
}

}  // namespace
