// The ground material: the uniform block each constructor fills from the embedded design, the block's bytes
// and bindings, and the wind's phase from the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string_view>

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/textures/embedded_textures.hpp"

namespace {

using namespace zandrel_client::ground;
using zandrel_client::kGroundShader;

// One over the square root of two: two such components form a diagonal vector of length 1.
constexpr float kHalfRoot = 0.70710677f;

TEST(GroundMaterial, ConstructorsFillTheBlockFromTheEmbeddedLook) {
    struct Case {
        const char* name;
        // The rows use lambdas without captures, which convert to this plain function pointer.
        GroundMaterials (*make)(engine::AssetStore<GroundMaterial>&);
        // The first lane is 0 for create() and 0.4 for the two constructors that are given tiles.
        glm::vec4 grid;
        // with_tiles() passes its vector through unchanged. arena() takes its last argument, 4,
        // into the first lane, follows it with the two coordinates and leaves the fourth lane 0.
        glm::vec4 tiles;
    };
    const Case cases[] = {
        {"create",
         [](auto& s) { return GroundMaterials::create(s); },
         {0.0f, 3.0f, 0.0f, 0.0f},
         {1, 0, 0, 0}},
        {"with_tiles",
         [](auto& s) {
             return GroundMaterials::with_tiles(s, {4.0f, -306.0f, -26.0f, 7.0f});
         },
         {0.4f, 3.0f, 0.0f, 0.0f},
         {4.0f, -306.0f, -26.0f, 7.0f}},
        {"arena",
         [](auto& s) { return GroundMaterials::arena(s, -306.0f, -26.0f, 4.0f); },
         {0.4f, 3.0f, 0.0f, 0.0f},
         {4.0f, -306.0f, -26.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // A new store for each case, so a size of 1 shows that the constructor added exactly one
        // material.
        engine::AssetStore<GroundMaterial> store;
        const GroundMaterials made = c.make(store);
        ASSERT_EQ(store.size(), 1u) << c.name;
        const GroundUniform& look = store.get(made.ground)->look;
        EXPECT_EQ(look.grid, c.grid) << c.name;
        EXPECT_EQ(look.wind, glm::vec4(kHalfRoot, kHalfRoot, 0.6f, 0.5f)) << c.name;
        // The phase in x starts at 0 until sway_grass sets it. y is a full turn spread over 9
        // units, about 0.698, and z is the 3.5 s period that the sway test below also uses.
        EXPECT_EQ(look.motion, glm::vec4(0.0f, 6.2831855f / 9.0f, 3.5f, 0.0f)) << c.name;
        EXPECT_EQ(look.tiles, c.tiles) << c.name;
    }
}

TEST(GroundMaterial, RendererCopyCarriesTheBlockAndTheSixFixedTextures) {
    GroundMaterial material;
    material.look = {
        {0.4f, 3.0f, 0.25f, 0.0f}, {1.0f, 0.0f, 0.6f, 0.5f}, {1.5f, 0.7f, 3.5f, 0.0f}, {4, -2, -3, 0}};
    const engine::CustomMaterial custom = material.to_custom();
    // Both stages get the same source, so vertex and fragment code are kept in one shader text.
    EXPECT_EQ(custom.vertex_shader, kGroundShader);
    EXPECT_EQ(custom.fragment_shader, kGroundShader);
    EXPECT_FALSE(custom.blends());
    EXPECT_EQ(custom.depth_bias, 0.0f);
    EXPECT_EQ(custom.block_name, "GroundLook");
    // Four vectors of four floats, 4 × 16 bytes without padding, in the order grid, wind, motion,
    // tiles. The shader reads the lanes by position, so a reordered field would shift its meaning
    // without any error.
    ASSERT_EQ(custom.uniform_bytes.size(), 64u);
    const float expected[16] = {0.4f, 3.0f, 0.25f, 0.0f, 1.0f, 0.0f,  0.6f,  0.5f,
                                1.5f, 0.7f, 3.5f,  0.0f, 4.0f, -2.0f, -3.0f, 0.0f};
    float lanes[16];
    // The block is stored as raw bytes; copying it into floats avoids reading it through a pointer
    // of another type.
    std::memcpy(lanes, custom.uniform_bytes.data(), sizeof lanes);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(lanes[i], expected[i]) << "byte offset " << 4 * i;

    const GroundTexture order[] = {GroundTexture::Dirt,       GroundTexture::Grass,
                                   GroundTexture::GrassData,  GroundTexture::Wash,
                                   GroundTexture::Understory, GroundTexture::UnderstoryData};
    ASSERT_EQ(custom.textures.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // Image and sampler name are paired by index, so this order and that of kGroundSamplers
        // have to change together.
        EXPECT_EQ(custom.textures[i].uniform, kGroundSamplers[i]);
        ASSERT_TRUE(custom.textures[i].image.has_value());
        EXPECT_EQ(*custom.textures[i].image, ground_texture(order[i]));
        EXPECT_TRUE(custom.textures[i].image->is_fixed());
        // Compares each texture with those before it: two slots showing the same image would mean
        // a mixed-up table.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(*custom.textures[i].image, *custom.textures[j].image);
    }
}

// The form each draw takes: the search only where a pixel may have wind; no data reads once the rank decides
// nothing; near each threshold the search's form, since the GPU's own step may land on either side.
TEST(GroundMaterial, FormPerDrawFollowsLeanAndTexelsPerPixel) {
    // A footprint of t texels per pixel: the UV step along each axis is t / (800 √2).
    const auto at = [](float texels) {
        // With this step along both axes the diagonal of a pixel crosses step × √2 × 800 = t
        // texels of the 800-texel texture.
        const float step = texels / (800.0f * std::sqrt(2.0f));
        return engine::DrawFootprint{true, true, {0.0f, -step}, {step, 0.0f}};
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float lean;
        engine::DrawFootprint footprint;
        std::string_view form;
    };
    // The wind ends near 6 texels per pixel and the ranks near 2, each with a small margin: 6.05
    // keeps the wind and 6.2 drops it, 2.03 keeps the sharp ranks and 2.1 does not. Footprints
    // that cannot be judged keep the fuller form for their lean, while a NaN lean counts as none.
    const Case cases[] = {
        {"close up in the wind", 0.6f, at(1.0f), ""},
        {"just under the wind's end", 0.6f, at(5.99f), ""},
        {"at the wind's end, within the margin", 0.6f, at(6.05f), ""},
        {"past the wind's end", 0.6f, at(6.2f), kGroundStillBlurred},
        {"the default view", 0.6f, at(7.7f), kGroundStillBlurred},
        {"no lean, sharp ranks", 0.0f, at(1.0f), kGroundStill},
        {"no lean, at the rank's fade end, within the margin", 0.0f, at(2.03f), kGroundStill},
        {"no lean, blurred ranks", 0.0f, at(2.1f), kGroundStillBlurred},
        {"a lean that is not a number", nan, at(1.0f), kGroundStill},
        {"no UVs in the wind", 0.6f, engine::DrawFootprint{}, ""},
        {"no UVs, no lean", 0.0f, engine::DrawFootprint{}, kGroundStill},
        {"UVs that do not follow the positions, in the wind", 0.6f,
         engine::DrawFootprint{true, false, {}, {}}, ""},
        {"UVs that do not follow the positions, no lean", 0.0f, engine::DrawFootprint{true, false, {}, {}},
         kGroundStill},
        {"a step that is not a number", 0.6f, engine::DrawFootprint{true, true, {nan, 0.0f}, {0.0f, 0.0f}},
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ground_variant(c.lean, c.footprint), c.form) << c.name;
}

TEST(GroundMaterial, SwayPhaseWrapsEveryPeriodAndFloorsBadPeriods) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        double elapsed;
        // Periods below 0.1 s, zero, negative or NaN are treated as 0.1 s: 0.025 s is then a
        // quarter turn, π/2. A period of 0.2 s is above that floor and gives an eighth, π/4.
        float period;
        float phase;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c :
         {Case{0.0, 3.5f, 0.0f}, Case{1.75, 3.5f, static_cast<float>(pi)}, Case{7.0, 3.5f, 0.0f},
          Case{0.025, nan, static_cast<float>(pi / 2)}, Case{0.025, 0.0f, static_cast<float>(pi / 2)},
          Case{0.025, -1.0f, static_cast<float>(pi / 2)}, Case{0.025, 0.05f, static_cast<float>(pi / 2)},
          Case{0.025, 0.2f, static_cast<float>(pi / 4)}})
        EXPECT_NEAR(sway_phase(c.elapsed, c.period), c.phase, 1e-5f) << c.elapsed << " s over " << c.period;
    // The time grows by a factor of about 3.7, from 0 through 0.123 and 0.578 up to ten million
    // seconds, so the wrap is tried at many sizes of clock value.
    for (double t = 0.0; t < 1e7; t = t * 3.7 + 0.123) {
        const float phase = sway_phase(t, 3.5f);
        EXPECT_GE(phase, 0.0f) << t;
        // Strictly below a full turn: a double just under 2π can round up to this very float, and
        // the phase must not reach it.
        EXPECT_LT(phase, 6.2831855f) << t;
    }
}

TEST(GroundMaterial, SwayMovesEveryMaterialInStepWithTheClock) {
    engine::App app;
    engine::add_asset<GroundMaterial>(app);
    app.add_systems(engine::Update, engine::system<sway_grass>());
    auto& store = *app.world().resource<engine::AssetStore<GroundMaterial>>();
    const GroundMaterials early = GroundMaterials::arena(store, 0.0f, 0.0f, 4.0f);
    for (int frame = 0; frame < 7; ++frame) app.update_by(engine::Duration{200'000'000});
    // Added after seven frames of 0.2 s. A phase summed up per material would lag behind the early
    // one; one computed from the clock is equal at once.
    const GroundMaterials late = GroundMaterials::create(store);
    for (int frame = 0; frame < 3; ++frame) app.update_by(engine::Duration{130'000'000});

    const double elapsed = app.world().resource<engine::Time>()->elapsed_seconds_f64();
    ASSERT_GT(elapsed, 1.0);
    // Taken from the app's own clock instead of a hand-added 7 × 0.2 + 3 × 0.13 s, so the
    // comparison can be exact.
    const float expected = sway_phase(elapsed, 3.5f);
    EXPECT_EQ(store.get(early.ground)->look.motion.x, expected);
    EXPECT_EQ(store.get(late.ground)->look.motion.x, expected);
    EXPECT_EQ(store.get(late.ground)->look.grid.x, 0.0f) << "the wind touches nothing but the phase";
}

}  // namespace

namespace {

TEST(GroundTextures, EmbeddedPngsDecodeWithEveryMipLevelAndRepeat) {
    using zandrel_client::ground::ground_image;
    const engine::Image dirt = ground_image(zandrel_client::textures::ground_dirt_png(), true);
    // Decoded as linear because its texels are data, not colours; an sRGB conversion on sampling
    // would bend the values.
    const engine::Image data = ground_image(zandrel_client::textures::ground_grass_data_png(), false);
    for (const engine::Image* image : {&dirt, &data}) {
        EXPECT_EQ(image->width, 800u);
        EXPECT_EQ(image->height, 800u);
        // Each level halves the last, rounding down: 800, 400, 200, 100, 50, 25, 12, 6, 3, 1.
        EXPECT_EQ(image->levels.size(), 10u) << "800 down to 1";
        EXPECT_EQ(image->sampler.address, engine::AddressMode::Repeat);
        EXPECT_EQ(image->sampler.filter, engine::FilterMode::Linear);
        EXPECT_EQ(image->sampler.lod_max, 32.0f);
        EXPECT_TRUE(image->validate().has_value());
    }
    EXPECT_EQ(dirt.encoding, engine::ImageEncoding::Srgb);
    EXPECT_EQ(data.encoding, engine::ImageEncoding::Linear);

    // The letters alone lack the signature bytes a PNG file starts with, so decoding fails. These
    // images are built into the program, so that ends the process with a message; the check runs
    // it in a child process.
    const std::uint8_t not_png[] = {'P', 'N', 'G', 0};
    EXPECT_DEATH(ground_image(not_png, true), "an embedded ground texture is a valid PNG");
}

}  // namespace

namespace {

using zandrel_client::ground::GroundMaterial;
using zandrel_client::ground::Material2d;

// The renderer's copy of a ground material follows it within the frame and goes with its content.
TEST(GroundMaterialCopy, FollowsEveryWriteAndLeavesWithTheContent) {
    engine::App app;
    app.add_plugins(engine::RenderPlugin{.headless = true});
    zandrel_client::materials::add_material2d<GroundMaterial>(app);
    engine::World& world = app.world();
    auto& materials = *world.resource<engine::AssetStore<GroundMaterial>>();
    auto& customs = *world.resource<engine::AssetStore<engine::CustomMaterial>>();
    std::optional<engine::AssetHandle<GroundMaterial>> handle = materials.add(GroundMaterial{});
    const engine::Entity e = world.spawn_with(Material2d<GroundMaterial>{*handle});
    const auto frame = [&app] { app.update_by(engine::Duration{16'666'667}); };
    // The first float of the copied block, grid.x, stands for the whole copy. nullopt means that
    // the entity has no CustomMaterial2d and so nothing to draw.
    const auto first_lane = [&]() -> std::optional<float> {
        const auto* drawn = world.get<engine::CustomMaterial2d>(e);
        if (drawn == nullptr) return std::nullopt;
        float lane = 0.0f;
        std::memcpy(&lane, customs.get(drawn->material)->uniform_bytes.data(), sizeof lane);
        return lane;
    };

    frame();
    EXPECT_EQ(first_lane(), 0.0f);
    // Writing through get_mut is all a caller does; the next frame brings the copy up to date.
    materials.get_mut(*handle)->look.grid.x = 0.25f;
    frame();
    EXPECT_EQ(first_lane(), 0.25f) << "rewritten in the frame of the write";
    // Still one entry: the existing copy is rewritten, so repeated changes, such as the sway in
    // each frame, do not pile up materials.
    EXPECT_EQ(customs.size(), 1u) << "in place";

    // The content is removed while the test and the entity's component still hold handles to it.
    // The drawn copy must go with the content and not wait for the last handle.
    materials.remove(*handle);
    frame();
    EXPECT_EQ(first_lane(), std::nullopt) << "no stale picture";
    EXPECT_EQ(customs.size(), 0u);
    handle.reset();
    frame();
    EXPECT_EQ(materials.size(), 0u);
}

}  // namespace
