// Custom materials (uniform block layout, in-place rewrites, textures) and texture sampling, plus the GL
// objects that handles keep alive.
#include "gl_fixture.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

using engine::Colour;
using render_gl_test::GlScene;
using render_gl_test::Pixel;

using Materials = GlScene;

// One source serves both stages, with VERTEX and FRAGMENT choosing the part to compile. Under
// std140 the vec4 takes 16 bytes, the two vec2 another 16 and the seven floats 28; those 60 bytes
// round up to a block of 64.
constexpr const char* kShader = R"(
#import mesh2d
layout(std140) uniform Material {
    vec4 colour;
    vec2 deformation_offset;
    vec2 deformation_pivot;
    float deformation_extent;
    float authored_layer;
    float presentation_layer;
    float projection_depth_meters;
    float geometric_depth_scale;
    float geometric_depth_bias;
    float padding;
};
uniform sampler2D tint;
#ifdef VERTEX
out vec2 v_uv;
void main() {
    gl_Position = mesh2d_clip(mesh2d_world(vertex_position));
    v_uv = vertex_uv;
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
out vec4 out_colour;
void main() { out_colour = colour * texture(tint, v_uv); }
#endif
)";

// The result has the full size of the shader's Material block. Only the colour at offset 0 is
// filled in; the other members stay zero, and the shader's main functions read none of them.
std::vector<std::uint8_t> block(Colour c) {
    std::vector<std::uint8_t> bytes(64, 0);
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    std::memcpy(bytes.data(), rgba, sizeof rgba);
    return bytes;
}

engine::AssetHandle<engine::CustomMaterial> custom(GlScene& s, Colour c) {
    // The handle is built from fixed numbers, so every call names the same shader entry, while the
    // material added below is a new one each time.
    const auto shader = engine::AssetHandle<engine::Shader>::fixed(0xC0FFEE, 1);
    s.store<engine::Shader>().insert(shader, engine::Shader{"test_material", kShader});
    engine::CustomMaterial m;
    m.vertex_shader = m.fragment_shader = shader;
    m.uniform_bytes = block(c);
    // The sampler is named but given no image. It then reads as white, and the texture product in
    // the fragment stage leaves the block's colour as it is.
    m.textures = {engine::MaterialTexture{"tint", std::nullopt}};
    return s.store<engine::CustomMaterial>().add(std::move(m));
}

TEST_F(Materials, BlockOffsetsMatchTheByteTable) {
    const auto material = custom(*this, Colour::white());
    // No entity uses the material here, so this frame has to prepare its block layout without any
    // draw asking for it.
    frame();
    const auto offsets = engine::material_block_offsets(world(), material);
    ASSERT_TRUE(offsets.has_value()) << offsets.error();
    // A vec2 aligns to 8 bytes and a float to 4, so the pairs sit at 16 and 24 and the floats
    // follow from 32 in steps of 4, up to 56.
    const std::vector<std::pair<std::string, int>> table{{"colour", 0},
                                                         {"deformation_offset", 16},
                                                         {"deformation_pivot", 24},
                                                         {"deformation_extent", 32},
                                                         {"authored_layer", 36},
                                                         {"presentation_layer", 40},
                                                         {"projection_depth_meters", 44},
                                                         {"geometric_depth_scale", 48},
                                                         {"geometric_depth_bias", 52},
                                                         {"padding", 56}};
    ASSERT_EQ(offsets->size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Entries are compared by index, so the offsets must also come back in the order of the
        // block's members.
        EXPECT_EQ((*offsets)[i].name, table[i].first);
        EXPECT_EQ((*offsets)[i].offset, table[i].second) << table[i].first;
    }
}

TEST_F(Materials, ModifiedMaterialRewritesItsBlockAndAMissingImageSkipsTheDraw) {
    const auto material = custom(*this, Colour::linear(0, 1, 0));
    world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(rect_mesh({-50, -50}, {50, 50}))},
                       engine::CustomMaterial2d{material});
    frame();
    EXPECT_EQ(px(picture(), W / 2, H / 2), (Pixel{0, 255, 0, 255})) << "no texture binds white";
    // The count is taken after the first draw, when the material already has its buffer, so any
    // further buffer would show in the later comparison.
    const auto buffers = engine::gpu_stats(world()).material_buffers;

    // The change goes through get_mut on the stored material while the entity and its handle stay
    // untouched; the next frame must pick it up.
    store<engine::CustomMaterial>().get_mut(material)->uniform_bytes = block(Colour::linear(1, 0, 0));
    frame();
    EXPECT_EQ(px(picture(), W / 2, H / 2), (Pixel{255, 0, 0, 255}));
    // The red pixel alone would also appear if a second buffer had been made; the unchanged count
    // rules that out.
    EXPECT_EQ(engine::gpu_stats(world()).material_buffers, buffers) << "rewritten in place";

    // Adding and then removing the image leaves a handle that names nothing in the store. This
    // differs from a texture with no image set, which draws as white.
    const auto gone = store<engine::Image>().add(engine::Image::filled(1, 1, 0, 0, 255, 255));
    store<engine::Image>().remove(gone);
    store<engine::CustomMaterial>().get_mut(material)->textures[0].image = gone;
    frame();
    // Black is the empty background: the quad is left out entirely, and neither the red of the
    // last frame nor a white substitute shows.
    EXPECT_EQ(px(picture(), W / 2, H / 2), (Pixel{0, 0, 0, 255}));
}

TEST_F(Materials, OneLevelImageSamplesItsTexels) {
    engine::Image image = engine::Image::filled(4, 4, 0, 255, 0, 255);
    image.sampler.address = engine::AddressMode::Repeat;
    // White leaves the texel colour unchanged, so the green read back below can only come from the
    // image.
    engine::ColourMaterial material = engine::ColourMaterial::of(Colour::white());
    material.texture = store<engine::Image>().add(std::move(image));
    world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(rect_mesh({-50, -50}, {50, 50}))},
                       engine::ColourMaterial2d{store<engine::ColourMaterial>().add(material)});
    frame();
    EXPECT_EQ(px(picture(), W / 2, H / 2), (Pixel{0, 255, 0, 255}));
}

TEST_F(Materials, DroppingTheLastHandlesReturnsStoresAndGlObjectsToBaseline) {
    // One frame runs before the baseline is taken, so objects the renderer makes for itself are
    // already counted and do not look like leaks later.
    frame();
    const engine::GpuStats baseline = engine::gpu_stats(world());
    {
        // The local mesh handle and the texture handle inside m keep their assets alive as well,
        // so the block must close before the counts can fall; despawning the entities is not
        // enough.
        auto mesh = store<engine::Mesh>().add(rect_mesh({-50, -50}, {50, 50}));
        engine::ColourMaterial m = engine::ColourMaterial::of(Colour::white());
        m.texture = store<engine::Image>().add(engine::Image::filled(2, 2, 255, 255, 255, 255));
        const engine::Entity a = world().spawn_with(
            engine::Mesh2d{mesh}, engine::ColourMaterial2d{store<engine::ColourMaterial>().add(m)});
        const engine::Entity b =
            world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(rect_mesh({60, 60}, {70, 70}))},
                               engine::CustomMaterial2d{custom(*this, Colour::white())});
        frame();
        const engine::GpuStats drawn = engine::gpu_stats(world());
        // Each entity brings its own mesh. The texture is the colour material's, since the custom
        // one has no image, and the one new material buffer belongs to the custom material.
        EXPECT_EQ(drawn.meshes, baseline.meshes + 2);
        EXPECT_EQ(drawn.textures, baseline.textures + 1);
        EXPECT_EQ(drawn.material_buffers, baseline.material_buffers + 1);
        world().despawn(a);
        world().despawn(b);
    }
    // Another frame is needed after the last handles are gone, because the counts are expected to
    // be back at the baseline only once it has run.
    frame();
    const engine::GpuStats after = engine::gpu_stats(world());
    EXPECT_EQ(after.meshes, baseline.meshes);
    EXPECT_EQ(after.textures, baseline.textures);
    EXPECT_EQ(after.material_buffers, baseline.material_buffers);
    // The stores are compared with zero rather than a baseline, so they may hold no built-in
    // assets of these types either.
    EXPECT_EQ(store<engine::Mesh>().size(), 0u);
    EXPECT_EQ(store<engine::Image>().size(), 0u);
    EXPECT_EQ(store<engine::ColourMaterial>().size(), 0u);
    EXPECT_EQ(store<engine::CustomMaterial>().size(), 0u);
}

}  // namespace
