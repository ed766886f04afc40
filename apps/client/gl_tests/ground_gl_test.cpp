// The ground shader drawn by the real renderer against its CPU reference, with one-colour textures bound:
// density, rank and understory, coarse sampling, the tile grid and the wind's search.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "../tests/ground_reference.hpp"
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"

namespace {

using material_gl_test::MaterialScene;
using material_gl_test::near_pixel;
using material_gl_test::Pixel;
using namespace zandrel_client::ground;

using Rgba = std::array<std::uint8_t, 4>;

// One texel per texture, in the order of GroundTexture.
struct Texels {
    std::array<Rgba, kGroundTextureCount> bytes{
        Rgba{197, 159, 101, 255},  // dirt
        Rgba{54, 110, 63, 255},    // grass
        Rgba{128, 120, 0, 255},    // grass data: rank 0.5, height 0.47
        Rgba{59, 117, 49, 255},    // wash
        Rgba{36, 83, 54, 255},     // understory
        Rgba{64, 120, 0, 255},     // understory data: rank 0.25
    };
    static bool srgb(std::size_t i) {
        return i != static_cast<std::size_t>(GroundTexture::GrassData) &&
               i != static_cast<std::size_t>(GroundTexture::UnderstoryData);
    }
    glm::vec4 linear(GroundTexture texture) const {
        const auto i = static_cast<std::size_t>(texture);
        const Rgba& b = bytes[i];
        const auto channel = [&](std::size_t c) {
            const float v = static_cast<float>(b[c]) / 255.0f;
            return srgb(i) && c < 3 ? engine::srgb_to_linear(v) : v;
        };
        return {channel(0), channel(1), channel(2), channel(3)};
    }
};

GroundUniform arena_look() {
    return {{0.4f, 3.0f, 0.0f, 0.0f},
            {0.70710677f, 0.70710677f, 0.6f, 0.5f},
            {0.0f, 0.6981317f, 3.5f, 0.0f},
            {1.0f, 0.0f, 0.0f, 0.0f}};
}

struct GroundDrawing : MaterialScene {
    void SetUp() override {
        MaterialScene::SetUp();
        app.add_plugins(GroundPlugin{});
    }
    void bind(const Texels& t) {
        for (std::size_t i = 0; i < kGroundTextureCount; ++i) {
            const Rgba& b = t.bytes[i];
            engine::Image image = engine::Image::filled(
                1, 1, b[0], b[1], b[2], b[3],
                Texels::srgb(i) ? engine::ImageEncoding::Srgb : engine::ImageEncoding::Linear);
            image.sampler.address = engine::AddressMode::Repeat;
            store<engine::Image>().insert(ground_texture(static_cast<GroundTexture>(i)), std::move(image));
        }
    }
    // The whole window as one quad: uv = (x, −y) · uv_per_pixel, one vertex colour (or none).
    struct Drawn {
        engine::Entity entity;
        engine::AssetHandle<GroundMaterial> material;
    };
    Drawn draw(const GroundUniform& look, float uv_per_pixel, std::optional<glm::vec4> colour) {
        engine::Mesh mesh = rect_mesh({-(W / 2.0f), -(H / 2.0f)}, {W / 2.0f, H / 2.0f});
        for (std::size_t i = 0; i < mesh.positions.size(); ++i)
            mesh.uvs[i] = glm::vec2(mesh.positions[i].x, -mesh.positions[i].y) * uv_per_pixel;
        if (colour) mesh.colours.assign(mesh.positions.size(), *colour);
        const auto material = store<GroundMaterial>().add(GroundMaterial{look});
        const engine::Entity entity =
            world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(std::move(mesh))},
                               Material2d<GroundMaterial>{material}, engine::Transform{});
        return {entity, material};
    }
    // What the reference gives for the pixel that `at` reads for world (x, y), as sRGB bytes.
    Pixel expected(const Drawn& drawn, const Texels& t, float uv_per_pixel, std::optional<glm::vec4> colour,
                   float x, float y) {
        const GroundUniform& look = store<GroundMaterial>().get(drawn.material)->look;
        const auto column = static_cast<std::uint32_t>(x + W / 2.0f);
        const auto row = static_cast<std::uint32_t>(H / 2.0f - y);
        const glm::vec2 centre{static_cast<float>(column) - W / 2.0f + 0.5f,
                               H / 2.0f - static_cast<float>(row) - 0.5f};
        ground_reference::Fragment f;
        f.colour = colour;
        f.uv = glm::vec2(centre.x, -centre.y) * uv_per_pixel;
        f.uv_dx = {uv_per_pixel, 0.0f};
        f.uv_dy = {0.0f, -uv_per_pixel};
        f.world = centre;
        f.place_width = glm::vec2(1.0f / look.tiles.x);
        const glm::vec3 c = ground_reference::ground_fragment(
            look, f, [&t](GroundTexture texture, glm::vec2) { return t.linear(texture); });
        const auto byte = [](float v) {
            return static_cast<int>(std::lround(engine::linear_to_srgb(std::clamp(v, 0.0f, 1.0f)) * 255.0f));
        };
        return {byte(c.r), byte(c.g), byte(c.b), 255};
    }
    static Pixel bytes_of(const Rgba& b) { return {b[0], b[1], b[2], 255}; }
};

constexpr float kOneTexel = 1.0f / 800.0f;

TEST_F(GroundDrawing, DensitiesChooseWashGrassAndUnderstory) {
    struct Case {
        const char* name;
        std::optional<glm::vec4> colour;
        float dirt;
        std::optional<Pixel> exactly;  // a texture's own colour where the mixing leaves nothing else
    };
    const Texels t;
    const Case cases[] = {
        {"bare", glm::vec4(0, 0, 0, 1), 0.0f, bytes_of(t.bytes[3])},
        {"full grass", glm::vec4(1, 0, 0, 1), 0.0f, bytes_of(t.bytes[1])},
        {"no vertex colours", std::nullopt, 0.0f, bytes_of(t.bytes[1])},
        {"thin grass over dirt", glm::vec4(0.3f, 0, 0, 1), 0.5f, std::nullopt},
        {"understory", glm::vec4(0.7f, 1, 0, 1), 0.0f, bytes_of(t.bytes[4])},
        {"some understory", glm::vec4(1, 0.3f, 0, 1), 0.0f, std::nullopt},
    };
    bind(t);
    for (const Case& c : cases) {
        GroundUniform look = arena_look();
        look.grid = {0.0f, 3.0f, c.dirt, 0.0f};
        const Drawn drawn = draw(look, kOneTexel, c.colour);
        frame();
        const engine::CapturedImage shot = picture();
        for (const glm::vec2 p : {glm::vec2(0, 0), glm::vec2(-100, 60), glm::vec2(90, -70)}) {
            const Pixel got = at(shot, p.x, p.y);
            EXPECT_TRUE(near_pixel(got, expected(drawn, t, kOneTexel, c.colour, p.x, p.y), 2)) << c.name;
            if (c.exactly) {
                EXPECT_TRUE(near_pixel(got, *c.exactly, 2)) << c.name;
            }
        }
        world().despawn(drawn.entity);
    }
}

TEST_F(GroundDrawing, BlockLayoutMatchesTheUniform) {
    bind(Texels{});
    const Drawn drawn = draw(arena_look(), kOneTexel, std::nullopt);
    frame();
    const auto* custom = world().get<engine::CustomMaterial2d>(drawn.entity);
    ASSERT_NE(custom, nullptr);
    const auto offsets = engine::material_block_offsets(world(), custom->material);
    ASSERT_TRUE(offsets.has_value()) << offsets.error();
    const std::pair<std::string, int> table[] = {
        {"GroundLook.grid", 0}, {"GroundLook.wind", 16}, {"GroundLook.motion", 32}, {"GroundLook.tiles", 48}};
    ASSERT_EQ(offsets->size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ((*offsets)[i].name, table[i].first);
        EXPECT_EQ((*offsets)[i].offset, table[i].second) << table[i].first;
    }
}

TEST_F(GroundDrawing, RankIsCutSharplyUpCloseAndBlendedFarOut) {
    struct Case {
        const char* name;
        std::uint8_t rank;
        float density;
        float texels_per_pixel;
        std::optional<GroundTexture> only;  // the texture whose colour alone shows, if one does
    };
    // Up close a blade shows only where the kept density passes its rank; from two texels per pixel on,
    // the share of blades that survive (clamp(keep)) tints the pixel instead.
    const Case cases[] = {
        {"rank 1 at full density", 255, 1.0f, 1.0f, GroundTexture::Grass},
        {"rank 1 just below full density", 255, 0.95f, 1.0f, GroundTexture::Wash},
        {"rank 0.9 at half density, one texel", 230, 0.5f, 1.0f, GroundTexture::Wash},
        {"rank 0.9 at half density, two texels", 230, 0.5f, 2.0f, std::nullopt},
        {"rank 0.9 at half density, eight texels", 230, 0.5f, 8.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        Texels t;
        t.bytes[static_cast<std::size_t>(GroundTexture::GrassData)] = {c.rank, 120, 0, 255};
        bind(t);
        // Texels per pixel are the length of fwidth(uv) in texels: √2 · the step along one axis.
        const float uv_per_pixel = c.texels_per_pixel / (800.0f * std::sqrt(2.0f));
        const glm::vec4 colour(c.density, 0.0f, 0.0f, 1.0f);
        const Drawn drawn = draw(arena_look(), uv_per_pixel, colour);
        frame();
        const engine::CapturedImage shot = picture();
        const Pixel got = at(shot, 10.0f, 10.0f);
        EXPECT_TRUE(near_pixel(got, expected(drawn, t, uv_per_pixel, colour, 10.0f, 10.0f), 2)) << c.name;
        if (c.only) {
            EXPECT_TRUE(near_pixel(got, bytes_of(t.bytes[static_cast<std::size_t>(*c.only)]), 2)) << c.name;
        } else {
            EXPECT_FALSE(near_pixel(got, bytes_of(t.bytes[1]), 2)) << c.name;
            EXPECT_FALSE(near_pixel(got, bytes_of(t.bytes[3]), 2)) << c.name;
        }
        world().despawn(drawn.entity);
    }
}

TEST_F(GroundDrawing, GridAppearsFromSixPixelsPerTileAndIsFullFromSixteen) {
    const Texels t;
    bind(t);
    const glm::vec4 bare(0.0f, 0.0f, 0.0f, 1.0f);
    for (const float tile_pixels : {4.0f, 5.0f, 10.0f, 16.0f, 20.0f}) {
        GroundUniform look = arena_look();
        look.tiles = {tile_pixels, 0.0f, 0.0f, 0.0f};
        const Drawn drawn = draw(look, kOneTexel, bare);
        frame();
        const engine::CapturedImage shot = picture();
        int darker = 0;
        for (float x = -60.0f; x < 60.0f; x += 1.0f) {
            const Pixel got = at(shot, x, 0.5f + tile_pixels / 2.0f);
            ASSERT_TRUE(near_pixel(got, expected(drawn, t, kOneTexel, bare, x, 0.5f + tile_pixels / 2.0f), 2))
                << tile_pixels << " px per tile, x " << x;
            darker += got != bytes_of(t.bytes[3]) ? 1 : 0;
        }
        if (tile_pixels < 6.0f) {
            EXPECT_EQ(darker, 0) << tile_pixels << " px per tile";
        } else {
            EXPECT_GT(darker, 0) << tile_pixels << " px per tile";
        }
        world().despawn(drawn.entity);
    }
}

TEST_F(GroundDrawing, BladeSearchRunsOnlyWithLeanAndUpClose) {
    // Coverage in the colour texture but none in the data texture: read plainly the blade shows (rank 0),
    // while the wind's search finds no blade at all and leaves the wash.
    Texels t;
    t.bytes[static_cast<std::size_t>(GroundTexture::GrassData)] = {0, 0, 0, 0};
    bind(t);
    struct Case {
        float lean;
        float texels_per_pixel;
        bool grass_shows;
    };
    const glm::vec4 full(1.0f, 0.0f, 0.0f, 1.0f);
    for (const Case& c :
         {Case{0.0f, 1.0f, true}, Case{0.6f, 1.0f, false}, Case{0.6f, 5.0f, false}, Case{0.6f, 7.0f, true}}) {
        GroundUniform look = arena_look();
        look.wind.z = c.lean;
        const float uv_per_pixel = c.texels_per_pixel / (800.0f * std::sqrt(2.0f));
        const Drawn drawn = draw(look, uv_per_pixel, full);
        frame();
        const Pixel got = at(picture(), -20.0f, 30.0f);
        EXPECT_TRUE(near_pixel(got, expected(drawn, t, uv_per_pixel, full, -20.0f, 30.0f), 2)) << c.lean;
        EXPECT_TRUE(near_pixel(got, bytes_of(t.bytes[c.grass_shows ? 1 : 3]), 2))
            << "lean " << c.lean << ", " << c.texels_per_pixel << " texels per pixel";
        world().despawn(drawn.entity);
    }
}

// The forms of the shader chosen per draw on the CPU give the full shader's picture byte for byte: a room's
// ground with the real textures over a table of zooms, wind phases, leans and dirt. A form forced where it
// does not belong shows that the comparison sees the difference.
TEST_F(GroundDrawing, FormsChosenPerDrawKeepTheFullShadersPicture) {
    const auto mesh = store<engine::Mesh>().add(ground_mesh(GroundKey::of_room(50, 50)));
    struct Look {
        float lean;
        float phase;
        float dirt;
    };
    const Look looks[] = {{0.6f, 0.0f, 0.0f}, {0.6f, 2.1f, 0.5f}, {0.6f, 5.5f, 0.0f}, {0.0f, 2.1f, 0.5f}};
    // Texels per pixel: sharp ranks, the rank's fade, the wind's fade, still wind, the default view (7.7),
    // far out; and each threshold with the pixels just around it.
    const float zooms[] = {0.8f, 1.5f, 2.0f, 2.1f, 3.0f, 5.9f, 6.0f, 6.2f, 7.7f, 16.0f, 40.0f};

    using Variant = std::function<std::string_view(const engine::DrawFootprint&)>;
    const auto picture_with = [&](const GroundUniform& look, float texels, const Variant& variant) {
        GroundMaterial ground{look};
        engine::CustomMaterial custom = ground.to_custom();
        custom.draw_variant = variant;
        // 160 texels per tile; the texels of a pixel are √2 times its step along one axis.
        const float pixels_per_tile = 160.0f * std::sqrt(2.0f) / texels;
        engine::Transform transform =
            engine::Transform::from_xyz(-11.5f * pixels_per_tile, -6.5f * pixels_per_tile, 0.0f);
        transform.scale = {pixels_per_tile, pixels_per_tile, 1.0f};
        const engine::Entity e = world().spawn_with(
            engine::Mesh2d{mesh}, engine::CustomMaterial2d{store<engine::CustomMaterial>().add(custom)},
            transform);
        frame();
        engine::CapturedImage shot = picture();
        world().despawn(e);
        return shot;
    };
    const auto differing = [](const engine::CapturedImage& a, const engine::CapturedImage& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.rgba.size(); i += 4)
            n += std::equal(a.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                            a.rgba.begin() + static_cast<std::ptrdiff_t>(i + 4),
                            b.rgba.begin() + static_cast<std::ptrdiff_t>(i))
                     ? 0
                     : 1;
        return n;
    };

    const Variant full;  // no choice: the search's form everywhere, as every draw once was
    for (const float texels : zooms)
        for (const Look& l : looks) {
            GroundUniform look = arena_look();
            look.grid.z = l.dirt;
            look.wind.z = l.lean;
            look.motion.x = l.phase;
            const engine::CapturedImage want = picture_with(look, texels, full);
            const engine::CapturedImage got =
                picture_with(look, texels, GroundMaterial{look}.to_custom().draw_variant);
            ASSERT_EQ(got.rgba.size(), want.rgba.size());
            const float step = texels / (800.0f * std::sqrt(2.0f));
            const std::string_view chosen =
                ground_variant(l.lean, engine::DrawFootprint{true, true, {step, 0.0f}, {0.0f, step}});
            EXPECT_EQ(differing(got, want), 0u)
                << texels << " texels per pixel, lean " << l.lean << ", phase " << l.phase << ", dirt "
                << l.dirt << ", form '" << chosen << "'";
        }

    GroundUniform windy = arena_look();
    windy.grid.x = 0.0f;
    const Variant forced = [](const engine::DrawFootprint&) { return kGroundStillBlurred; };
    EXPECT_GT(differing(picture_with(windy, 1.0f, forced), picture_with(windy, 1.0f, full)), 1000u);
}

}  // namespace
