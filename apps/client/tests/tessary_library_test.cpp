// The character asset library: its checks in order, and the body pivot and health-bar height.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessary_fixtures.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace tessary_fixtures;
using zandrel_client::tessary::CharacterAssetLibrary;
using zandrel_content::manifest::CharacterId;
using zandrel_content::manifest::RuntimeContent;

// The parse result is dereferenced without a check, so callers must pass a key that from_text
// accepts.
CharacterId id(const char* key) { return *CharacterId::from_text(key); }

// The fill square is present whatever the flag says; region only adds a closed region over the
// same unit square, with area 1. A false flag therefore gives an eye that has a fill but still
// counts as having no closed region for the Hammerer check.
RuntimeComponent eye(const char* name, bool region) {
    RuntimeComponent c = component(name, 3);
    if (region)
        c.closed_region_mesh = RuntimeRegionMesh{"eye", square(0, 0, 1, 1).vertices, {0, 1, 2, 0, 2, 3}};
    return c;
}

// The catalog holds this one character and nothing else, which is the least that from_content
// needs to get past its catalog lookup.
RuntimeContent with_hammerer(std::vector<RuntimeComponent> components) {
    RuntimeContent content;
    content.character_manifests.emplace(id("hammerer"), manifest("hammerer", std::move(components)));
    return content;
}

// The checks run in the order area, collision, size, clearance, catalog entry, eye region, eye
// geometry, and the first failure is the one reported. Several rows carry a second, later fault to
// pin that order: with collision -0, size -0 and clearance 2, only the collision message may come
// back.
TEST(TessaryLibrary, ChecksRatiosThenTheHammerersEyeInOrder) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    // The smallest positive float shows that "greater than zero" has no hidden lower margin.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const RuntimeContent good = with_hammerer({component("body", 0), eye("eye_left", true)});
    struct Case {
        float area, collision, size, clearance;
        RuntimeContent content;
        const char* error;  // nullptr: accepted
    };
    // The rows sit on the edges of each range. Area excludes both ends, so 1 and -0 fail.
    // Collision includes 1 but not the next float above it, which is what 1.0000001f rounds to.
    // Clearance includes both ends: -0 is accepted, and 1 gets through to the catalog check. The
    // two clearance failures use empty content, which proves that the ratios are tested before the
    // catalog.
    const std::vector<Case> cases{
        {0.5f, 1.0f, tiny, 0.0f, good, nullptr},
        {tiny, tiny, 1.0f, -0.0f, good, nullptr},
        {1.0f, 1.0f, 1.0f, 1.0f, good, "pupil area ratio must be finite and between zero and one"},
        {-0.0f, 1.0f, 1.0f, 1.0f, good, "pupil area ratio must be finite and between zero and one"},
        {nan, 1.0f, 1.0f, 1.0f, good, "pupil area ratio must be finite and between zero and one"},
        {inf, 1.0f, 1.0f, 1.0f, good, "pupil area ratio must be finite and between zero and one"},
        {0.5f, 1.0000001f, 1.0f, 1.0f, good,
         "Hammerer collision radius ratio must be finite, greater than zero, and at most one"},
        {0.5f, -0.0f, -0.0f, 2.0f, good,
         "Hammerer collision radius ratio must be finite, greater than zero, and at most one"},
        {0.5f, 1.0f, -0.0f, 2.0f, good, "Mage pupil size ratio must be finite and greater than zero"},
        {0.5f, 1.0f, inf, 2.0f, good, "Mage pupil size ratio must be finite and greater than zero"},
        {0.5f,
         1.0f,
         1.0f,
         1.0001f,
         {},
         "Mage pupil edge clearance ratio must be finite and between zero and one"},
        {0.5f,
         1.0f,
         1.0f,
         nan,
         {},
         "Mage pupil edge clearance ratio must be finite and between zero and one"},
        {0.5f, 1.0f, 1.0f, 1.0f, {}, "character catalog is missing Hammerer"},
        // Only the first eye is tried, even when the second has a region.
        {0.5f, 1.0f, 1.0f, 1.0f, with_hammerer({eye("eye_left", false), eye("eye_right", true)}),
         "Hammerer is missing a closed eye region for pupil normalization"},
        {0.5f, 1.0f, 1.0f, 1.0f, with_hammerer({component("body", 0)}),
         "Hammerer is missing a closed eye region for pupil normalization"},
        {0.5f, 1.0f, 1.0f, 1.0f,
         [] {
             RuntimeComponent flat = eye("eye_right", true);
             // Four points on one line give both triangles zero area, so the region exists but its
             // area cannot scale a pupil. The error must then be the geometry one, not the missing
             // region one.
             flat.closed_region_mesh->vertices = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
             return with_hammerer({flat});
         }(),
         "Hammerer eye region has invalid geometry"},
    };
    for (const Case& c : cases) {
        const auto library =
            CharacterAssetLibrary::from_content(c.content, c.area, c.collision, c.size, c.clearance);
        if (c.error == nullptr) {
            EXPECT_TRUE(library) << c.area << " " << c.collision << " " << c.size << " " << c.clearance;
        } else {
            // The assertion ends the test on an unexpected success, so error() is never read from
            // a result that holds a library.
            ASSERT_FALSE(library) << c.error;
            EXPECT_EQ(library.error().text(), c.error);
        }
    }

    // The collision radius scales the Hammerer's pupil radius: a unit eye at ratio 0.5.
    const auto library = CharacterAssetLibrary::from_content(good, 0.5f, 0.5f, 0.9f, 0.3f);
    ASSERT_TRUE(library);
    // The eye area is 1, so the pupil radius is sqrt(0.5 × 1 / π) ≈ 0.399, and the collision ratio
    // 0.5 halves it to about 0.199.
    EXPECT_NEAR(library->pupil_collision_radius, 0.5f * std::sqrt(0.5f / 3.1415927f), 1e-6f);
    EXPECT_EQ(library->pupil_area_ratio, 0.5f);
    EXPECT_EQ(library->mage_pupil_size_ratio, 0.9f);
    EXPECT_EQ(library->mage_pupil_edge_clearance_ratio, 0.3f);
}

// The expected offset is the highest placed fill vertex, less the asset pivot's y, plus 0.08: a
// top at 1.2 gives 1.28, and an asset pivot y of 0.5 lowers that to 0.78. The body pivot is the
// position of the component with id "body" less the asset pivot.
TEST(TessaryLibrary, MeasuresTheHealthBarOverTheHighestFillAndFindsTheBody) {
    // The top fill vertex at 1.2: a unit square raised by 0.2, drawn at half size under a parent at 0.6.
    RuntimeComponent torso = at(component("body", 0), {0.0f, 0.6f}, 0.0f, {0.5f, 0.5f});
    RuntimeComponent head = parented(at(component("head", 1), {0.0f, 0.0f}), "body");
    // The head inherits the torso's placement, so its top lands at 0.6 + 0.5 × 1.2 = 1.2, just
    // above the torso's own top at 1.1.
    head.mesh = square(0.0f, 0.2f, 1.0f, 1.2f);
    head.mesh->vertices.push_back({std::nanf(""), 0.0f});  // a height that is not a number is skipped
    RuntimeComponent pivoted = head;
    // The local pivot comes off before the parent's scale applies: 0.6 + 0.5 × (1.2 - 0.2) = 1.1.
    pivoted.local_pivot = Point{0.0f, 0.2f};
    RuntimeComponent holder = component("holder", 2, false);  // its source fill reaches 1.5 at double size
    holder.source_asset_key = "badge";
    // Only the y scale matters for the height: 1 + 0.5 × 1 = 1.5, which beats the head's 1.2 and
    // gives 1.58.
    holder.source_components = {at(component("badge", 0), {0.0f, 1.0f}, 0.0f, {2.0f, 0.5f})};

    struct Case {
        const char* what;
        std::vector<RuntimeComponent> components;
        Point asset_pivot;
        float offset;
        Point body;
    };
    const std::vector<Case> cases{
        {"top at 1.2", {torso, head}, {0, 0}, 1.28f, {0.0f, 0.6f}},
        {"local pivot (0, 0.2) lowers the top by 0.1", {torso, pivoted}, {0, 0}, 1.18f, {0.0f, 0.6f}},
        {"asset pivot", {torso, head}, {0.25f, 0.5f}, 0.78f, {-0.25f, 0.1f}},
        {"nested source fill", {torso, head, holder}, {0, 0}, 1.58f, {0.0f, 0.6f}},
        {"no fills, no body", {component("arm", 0, false)}, {0, 0}, 1.05f, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        RuntimeContent content;
        RuntimeManifest m = manifest("barde", c.components);
        m.asset_pivot = c.asset_pivot;
        content.character_manifests.emplace(id("barde"), m);
        // Direct construction skips the checks of from_content, which would reject a catalog
        // without a Hammerer.
        const CharacterAssetLibrary library{content};
        EXPECT_NEAR(library.health_bar_offset_y(id("barde")), c.offset, 1e-6f) << c.what;
        EXPECT_NEAR(library.body_pivot(id("barde")).x, c.body.x, 1e-6f) << c.what;
        EXPECT_NEAR(library.body_pivot(id("barde")).y, c.body.y, 1e-6f) << c.what;
    }
    // A character that is not in the library gets the same fallbacks as one with no fills and no
    // body, so callers need no lookup of their own first.
    const CharacterAssetLibrary empty{};
    EXPECT_EQ(empty.health_bar_offset_y(id("mage")), 1.05f);
    EXPECT_EQ(empty.body_pivot(id("mage")), glm::vec2(0.0f, 0.0f));
}

TEST(TessaryLibrary, BuildsFromTheEmbeddedDocuments) {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    ASSERT_TRUE(documents);
    const auto library = zandrel_client::tessary::library_from_documents(*documents);
    // The streamed message is evaluated only when the assertion fails, so error() is not touched
    // on success.
    ASSERT_TRUE(library) << library.error().debug();
    EXPECT_GT(library->pupil_collision_radius, 0.0f);
    // This count follows the embedded catalog and has to change whenever a character is added or
    // removed.
    EXPECT_EQ(library->ids().size(), 20u);
}

}  // namespace
