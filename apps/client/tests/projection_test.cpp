// The projection-depth block's bytes and the vertex stage's arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ecs/ecs.hpp"
#include "zandrel_client/projection/projection_depth.hpp"

namespace {

using zandrel_client::projection::projection_depth_vertex;
using zandrel_client::projection::ProjectionDepthMaterial;
using zandrel_client::projection::ProjectionDepthUniform;

// The bytes are copied into a real float because a byte array has no float alignment and may not
// be read through a float pointer. The offset counts bytes, not fields, and can be at most 60 in
// the 64-byte block.
float float_at(const std::array<std::uint8_t, 64>& bytes, std::size_t offset) {
    float f = 0.0f;
    std::memcpy(&f, bytes.data() + offset, sizeof f);
    return f;
}

TEST(ProjectionDepthUniform, FromColorLaysOutLinearColourLayersAndDefaults) {
    // The colour goes in as sRGB and is expected back linear, so 0.5 becomes 0.2140, while the
    // alpha of 0.5 at byte 12 stays as given. The power curve is why the three channels are
    // compared with a tolerance and the plain copies below exactly.
    const auto m = ProjectionDepthMaterial::from_color(engine::Colour::srgb(0.16f, 0.5f, 0.9f, 0.5f), 0.02f,
                                                       -0.05f, 0.24f);
    EXPECT_FALSE(m.texture.has_value());
    const auto bytes = m.bytes();
    EXPECT_NEAR(float_at(bytes, 0), 0.0220f, 5e-5f);
    EXPECT_NEAR(float_at(bytes, 4), 0.2140f, 5e-5f);
    EXPECT_NEAR(float_at(bytes, 8), 0.7874f, 5e-5f);
    struct Field {
        std::size_t offset;
        float value;
    };
    // Alpha, offset, pivot, extent, authored, presentation, metres, scale, bias, padding, alignment.
    for (const Field f : {Field{12, 0.5f}, Field{16, 0}, Field{20, 0}, Field{24, 0}, Field{28, 0},
                          Field{32, 1}, Field{36, 0.02f}, Field{40, -0.05f}, Field{44, 0.24f}, Field{48, 0},
                          Field{52, 0}, Field{56, 0}, Field{60, 0}})
        EXPECT_EQ(float_at(bytes, f.offset), f.value) << "byte offset " << f.offset;

    // Offset, pivot, scale and bias are all zero in the block above, so two swapped fields would
    // go unnoticed there. Six different values pin each one to its own place.
    ProjectionDepthUniform u;
    u.deformation_offset = {1, 2};
    u.deformation_pivot = {3, 4};
    u.geometric_depth_scale = 5;
    u.geometric_depth_bias = 6;
    const auto moved = u.bytes();
    for (const Field f : {Field{16, 1}, Field{20, 2}, Field{24, 3}, Field{28, 4}, Field{48, 5}, Field{52, 6}})
        EXPECT_EQ(float_at(moved, f.offset), f.value) << "byte offset " << f.offset;
}

TEST(ProjectionDepthVertex, BendsByDistanceFromThePivotAndLayersTheDepth) {
    // Expected depth is presentation + authored + (z - presentation) * scale + bias. With scale
    // 0.5, bias 0.125 and z 3 that is 2 + 0.25 + 0.5 + 0.125 = 2.875. In the plane, a point 2 away
    // from the pivot with extent 4 takes half of the offset (2, -1), so (0, 2) is drawn at (1,
    // 1.5).
    struct Case {
        const char* what;
        glm::vec2 offset, pivot;
        float extent, scale, bias;
        glm::vec3 world, drawn;
    };
    // Presentation layer 2 and authored layer 0.25 throughout.
    const Case cases[] = {
        {"extent 0: the pivot stays", {2, -1}, {1, 1}, 0, 0, 0, {1, 1, 0}, {1, 1, 2.25f}},
        {"extent 0: anything off the pivot moves fully",
         {2, -1},
         {1, 1},
         0,
         0,
         0,
         {1.01f, 1, 0},
         {3.01f, 0, 2.25f}},
        {"half the extent moves half", {2, -1}, {0, 0}, 4, 0, 0, {0, 2, 0}, {1, 1.5f, 2.25f}},
        {"beyond the extent moves fully", {2, -1}, {0, 0}, 4, 0, 0, {-3, 4, 0}, {-1, 3, 2.25f}},
        {"scale 0 ignores the entity's z", {0, 0}, {0, 0}, 1, 0, 0, {0, 0, 70}, {0, 0, 2.25f}},
        {"scale 1 keeps the depth above the layer", {0, 0}, {0, 0}, 1, 1, 0, {0, 0, 2.5f}, {0, 0, 2.75f}},
        {"scale compresses, bias adds", {0, 0}, {0, 0}, 1, 0.5f, 0.125f, {0, 0, 3}, {0, 0, 2.875f}},
    };
    for (const Case& c : cases) {
        // A fresh block for each case keeps one row's values from leaking into the next.
        ProjectionDepthUniform u;
        u.deformation_offset = c.offset;
        u.deformation_pivot = c.pivot;
        u.deformation_extent = c.extent;
        u.geometric_depth_scale = c.scale;
        u.geometric_depth_bias = c.bias;
        u.presentation_layer = 2;
        u.authored_layer = 0.25f;
        const glm::vec3 drawn = projection_depth_vertex(u, c.world);
        EXPECT_NEAR(drawn.x, c.drawn.x, 1e-6f) << c.what;
        EXPECT_NEAR(drawn.y, c.drawn.y, 1e-6f) << c.what;
        EXPECT_NEAR(drawn.z, c.drawn.z, 1e-6f) << c.what;
    }
}

}  // namespace
