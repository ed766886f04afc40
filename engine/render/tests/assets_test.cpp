// Asset handles: strong ones free their asset at the end of the frame their last copy drops, fixed ones
// never; replacing content keeps the handle; every change reaches readers as a message.
#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using engine::AssetChanged;
using engine::Mesh;
using Kind = AssetChanged<Mesh>::Kind;

struct AssetsTest : ::testing::Test {
    render_test::HeadlessApp h;
    engine::AssetStore<Mesh>& meshes() { return h.store<Mesh>(); }
    std::vector<Kind> kinds_written_last_frame() {
        std::vector<Kind> out;
        for (const auto& c : h.world().resource<engine::AssetFrameChanges<Mesh>>()->last_changes)
            out.push_back(c.kind);
        return out;
    }
    static Mesh triangle(float size) {
        Mesh m;
        m.positions = {{0, 0, 0}, {size, 0, 0}, {0, size, 0}};
        m.indices = {0, 1, 2};
        return m;
    }
};

TEST_F(AssetsTest, StrongHandleFreesAtTheEndOfTheFrameItsLastCopyDrops) {
    auto handle = std::make_optional(meshes().add(triangle(1)));
    auto copy = std::make_optional(*handle);
    h.frame();
    EXPECT_EQ(kinds_written_last_frame(), std::vector<Kind>{Kind::Added});
    const engine::AssetId id = handle->id();

    handle.reset();
    h.frame();
    EXPECT_EQ(meshes().size(), 1u) << "a copy still holds it";

    copy.reset();
    EXPECT_NE(meshes().get(id), nullptr) << "freed at the end of the frame, not at once";
    h.frame();
    EXPECT_EQ(meshes().get(id), nullptr);
    EXPECT_EQ(meshes().size(), 0u);
    EXPECT_EQ(meshes().strong_slots(), 0u);
    EXPECT_EQ(kinds_written_last_frame(), std::vector<Kind>{Kind::Removed});

    // The freed slot comes back under a new id; the old one stays gone.
    const auto next = meshes().add(triangle(2));
    EXPECT_NE(next.id(), id);
    EXPECT_EQ(meshes().get(id), nullptr);
}

TEST_F(AssetsTest, ADefaultMadeHandleNamesNothingEvenBesideTheFirstAsset) {
    const auto first = meshes().add(triangle(1));
    const engine::AssetHandle<Mesh> null;
    ASSERT_TRUE(null.is_null());
    EXPECT_EQ(meshes().get(null), nullptr);
    EXPECT_EQ(meshes().get(null.id()), nullptr);
    EXPECT_FALSE(meshes().insert(null, triangle(2)));
    EXPECT_FALSE(meshes().remove(null));
    EXPECT_EQ(meshes().get(first)->positions[1].x, 1.0f);
}

TEST_F(AssetsTest, FixedHandleNeedsNoAddAndIsNeverFreed) {
    const auto paper = engine::AssetHandle<Mesh>::fixed(0x1234, 0x5678);
    EXPECT_EQ(meshes().get(paper), nullptr);
    ASSERT_TRUE(meshes().insert(paper, triangle(1)));
    for (int i = 0; i < 3; ++i) h.frame();
    ASSERT_NE(meshes().get(paper), nullptr);
    EXPECT_EQ(meshes().size(), 1u);
    EXPECT_EQ(meshes().get(engine::AssetHandle<Mesh>::fixed(0x1234, 0x5679)), nullptr);
}

TEST_F(AssetsTest, ReplacingAndEditingKeepTheHandleAndCountAsModified) {
    const auto handle = meshes().add(triangle(1));
    h.frame();
    const auto v0 = meshes().version(handle.id());
    ASSERT_TRUE(meshes().insert(handle, triangle(5)));
    meshes().get_mut(handle)->positions[0].z = 1.0f;
    h.frame();
    EXPECT_EQ(kinds_written_last_frame(), (std::vector<Kind>{Kind::Modified, Kind::Modified}));
    EXPECT_GT(meshes().version(handle.id()), v0);
    EXPECT_EQ(meshes().get(handle)->positions[1].x, 5.0f);
    EXPECT_EQ(meshes().size(), 1u);

    // Removing the content leaves a valid handle that a later insert fills again.
    ASSERT_TRUE(meshes().remove(handle));
    EXPECT_EQ(meshes().get(handle), nullptr);
    EXPECT_EQ(meshes().size(), 0u);
    ASSERT_TRUE(meshes().insert(handle, triangle(2)));
    h.frame();
    EXPECT_EQ(kinds_written_last_frame(), (std::vector<Kind>{Kind::Removed, Kind::Added}));
}

TEST(MeshValidate, RefusesBrokenIndexListsAndAttributeCounts) {
    struct Case {
        std::vector<std::uint32_t> indices;
        std::size_t uvs;
        const char* fault;  // nullptr: accepted
    };
    for (const Case& c : {Case{{0, 1, 2}, 0, nullptr}, Case{{}, 0, nullptr}, Case{{0, 1, 3}, 0, "index 3"},
                          Case{{0, 1}, 0, "multiple of 3"}, Case{{0, 1, 2}, 2, "texture coordinates"}}) {
        Mesh m;
        m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        m.uvs.resize(c.uvs);
        m.indices = c.indices;
        const auto r = m.validate();
        if (c.fault == nullptr) {
            EXPECT_TRUE(r.has_value()) << r.error();
        } else {
            ASSERT_FALSE(r.has_value()) << c.fault;
            EXPECT_NE(r.error().find(c.fault), std::string::npos) << r.error();
        }
    }
}

// The UV step per local unit holds only where every UV follows x and y on one plane; anything else has none,
// so a material never chooses a shader form from a step that some pixel does not have.
TEST(MeshUvPerLocal, FoundOnlyWhereUvsFollowThePositionsLinearly) {
    // A 3 × 2 quad whose UVs run at 0.2 per unit in u and −0.5 per unit in v from an offset, with the first
    // triangle flat, so the map must come from the second.
    const auto quad = [] {
        Mesh m;
        m.positions = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0}, {6, 0, 0}};
        for (const glm::vec3& p : m.positions) m.uvs.emplace_back(1.0f + 0.2f * p.x, 7.0f - 0.5f * p.y);
        m.indices = {0, 1, 4, 0, 1, 2, 0, 2, 3};
        return m;
    };
    const auto step = quad().uv_per_local();
    ASSERT_TRUE(step.has_value());
    EXPECT_NEAR((*step)[0].x, 0.2f, 1e-6f);
    EXPECT_NEAR((*step)[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR((*step)[1].x, 0.0f, 1e-6f);
    EXPECT_NEAR((*step)[1].y, -0.5f, 1e-6f);

    struct Case {
        const char* name;
        void (*spoil)(Mesh&);
    };
    const Case none[] = {
        {"no UVs", [](Mesh& m) { m.uvs.clear(); }},
        {"one UV off the plane of the others", [](Mesh& m) { m.uvs[3].x += 0.01f; }},
        {"positions on two planes of z", [](Mesh& m) { m.positions[2].z = 1.0f; }},
        {"only flat triangles",
         [](Mesh& m) {
             m.indices = {0, 1, 4};
         }},
        {"an index past the vertices", [](Mesh& m) { m.indices[1] = 9; }},
        {"a UV that is not a number", [](Mesh& m) { m.uvs[2].y = std::nanf(""); }},
    };
    for (const Case& c : none) {
        Mesh m = quad();
        c.spoil(m);
        EXPECT_FALSE(m.uv_per_local().has_value()) << c.name;
    }
}

TEST(DecodePng, RoundTripsAndRefusesGarbage) {
    const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 128};
    const auto png = engine::encode_png(2, 1, rgba);
    const auto image = engine::decode_png(png, engine::ImageEncoding::Linear);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->levels.at(0), rgba);
    EXPECT_EQ(image->encoding, engine::ImageEncoding::Linear);

    const std::vector<std::uint8_t> garbage{0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(engine::decode_png(garbage, engine::ImageEncoding::Srgb).has_value());
    EXPECT_FALSE(engine::decode_png({}, engine::ImageEncoding::Srgb).has_value());
}

}  // namespace
