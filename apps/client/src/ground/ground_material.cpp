// The ground material: its uniform block from the design's ground look, the built-in textures it samples,
// the wind's phase, and the plugin that registers all of them.
#include "zandrel_client/ground/ground_material.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/fatal.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/textures/embedded_textures.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_embedded/ground_shader.hpp"

namespace zandrel_client::ground {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kTextureTexels = 800.0f;
constexpr float kWindStillFromTexels = 6.0f;
constexpr float kRankBlurredFromTexels = 2.0f;
// The GPU measures the step between neighbouring pixels of interpolated UVs, which differs from the exact
// step by a rounding (well under 0.1 % on these textures); this margin keeps a still form away from the
// pixels where the shader's own test could still go the other way.
constexpr float kThresholdMargin = 1.02f;

}  // namespace

std::array<std::uint8_t, kGroundUniformBytes> uniform_bytes(const GroundUniform& look) {
    std::array<std::uint8_t, kGroundUniformBytes> bytes{};
    const glm::vec4 fields[] = {look.grid, look.wind, look.motion, look.tiles};
    for (std::size_t i = 0; i < 4; ++i) {
        const float lanes[4] = {fields[i].x, fields[i].y, fields[i].z, fields[i].w};
        std::memcpy(bytes.data() + 16 * i, lanes, sizeof lanes);
    }
    return bytes;
}

std::string_view ground_variant(float lean, const engine::DrawFootprint& footprint) {
    // A lean that is not a number fails the shader's test for wind as it fails this one.
    const bool calm = !(lean > 0.0f);
    // Without UVs every pixel reads (0, 0): no texel step at all.
    float texels = 0.0f;
    if (footprint.uvs) {
        if (!footprint.uv_linear) return calm ? kGroundStill : std::string_view{};
        texels = glm::length(glm::abs(footprint.uv_dx) + glm::abs(footprint.uv_dy)) * kTextureTexels;
    }
    if (!calm && !(texels >= kWindStillFromTexels * kThresholdMargin)) return {};
    return texels >= kRankBlurredFromTexels * kThresholdMargin ? kGroundStillBlurred : kGroundStill;
}

engine::AssetHandle<engine::Image> ground_texture(GroundTexture texture) {
    return ground_texture_handle(static_cast<std::uint64_t>(texture));
}

engine::CustomMaterial GroundMaterial::to_custom() const {
    engine::CustomMaterial m;
    m.vertex_shader = m.fragment_shader = kGroundShader;
    m.alpha_mode = engine::AlphaMode::Opaque;
    m.depth_bias = 0.0f;
    m.block_name = "GroundLook";
    const auto bytes = uniform_bytes(look);
    m.uniform_bytes.assign(bytes.begin(), bytes.end());
    // The shader's dirt lookup is compiled in only where it counts (a share that is not a number counts as 0
    // on both sides).
    if (look.grid.z > 0.0f) m.defines.emplace_back("GROUND_DIRT");
    m.draw_variant = [lean = look.wind.z](const engine::DrawFootprint& footprint) {
        return ground_variant(lean, footprint);
    };
    const engine::AssetHandle<engine::Image>* images[] = {&dirt_texture,       &grass_texture,
                                                          &data_texture,       &wash_texture,
                                                          &understory_texture, &understory_data_texture};
    for (std::size_t i = 0; i < kGroundTextureCount; ++i)
        m.textures.push_back(engine::MaterialTexture{kGroundSamplers[i], *images[i]});
    return m;
}

GroundMaterials GroundMaterials::with_tiles(engine::AssetStore<GroundMaterial>& store, glm::vec4 tiles) {
    auto design = zandrel_design::load_embedded();
    if (!design) engine::fatal("embedded game design parses");
    const zandrel_design::GroundLook& look = design->ground_look;
    const zandrel_design::WindVector wind = zandrel_design::wind_vector(look.wind.direction);
    GroundMaterial material;
    material.look.grid = {look.grid.alpha, look.grid.pixels, look.dirt, 0.0f};
    material.look.wind = {wind.east, wind.north, look.wind.lean, look.wind.sway};
    material.look.motion = {0.0f, kTwoPi / look.wind.gust_tiles, look.wind.period_seconds, 0.0f};
    material.look.tiles = tiles;
    return GroundMaterials{store.add(std::move(material))};
}

GroundMaterials GroundMaterials::create(engine::AssetStore<GroundMaterial>& store) {
    GroundMaterials materials = with_tiles(store, {1.0f, 0.0f, 0.0f, 0.0f});
    store.get_mut(materials.ground)->look.grid.x = 0.0f;
    return materials;
}

GroundMaterials GroundMaterials::arena(engine::AssetStore<GroundMaterial>& store, float corner_x,
                                       float corner_y, float metres_per_tile) {
    return with_tiles(store, {metres_per_tile, corner_x, corner_y, 0.0f});
}

float sway_phase(double elapsed_seconds, float period_seconds) {
    // NaN fails the comparison and takes the floor too.
    const float period = period_seconds >= 0.1f ? period_seconds : 0.1f;
    const double turns = elapsed_seconds / static_cast<double>(period);
    return static_cast<float>((turns - std::trunc(turns)) * 2.0 * std::numbers::pi);
}

void sway_grass(engine::Res<engine::Time> time,
                engine::ResMut<engine::AssetStore<GroundMaterial>> materials) {
    const double elapsed = time->elapsed_seconds_f64();
    std::vector<engine::AssetId> ids;
    materials->for_each([&ids](const engine::AssetId& id, const GroundMaterial&) { ids.push_back(id); });
    for (const engine::AssetId& id : ids) {
        GroundMaterial* material = materials->get_mut(id);
        material->look.motion.x = sway_phase(elapsed, material->look.motion.z);
    }
}

}  // namespace zandrel_client::ground

namespace zandrel_client::ground {

engine::Image ground_image(std::span<const std::uint8_t> png, bool srgb) {
    auto decoded =
        engine::decode_png(png, srgb ? engine::ImageEncoding::Srgb : engine::ImageEncoding::Linear);
    if (!decoded) engine::fatal("an embedded ground texture is a valid PNG");
    engine::Image image = std::move(*decoded);
    image.sampler = paper::paper_sampler();
    return paper::with_mip_chain(std::move(image));
}

void GroundPlugin::build(engine::App& app) const {
    engine::World& world = app.world();
    world.resource<engine::AssetStore<engine::Shader>>()->insert(
        kGroundShader, engine::Shader{"ground", std::string(zandrel_embedded::ground_shader())});
    add_material2d<GroundMaterial>(app);
    app.add_systems(engine::Update, engine::system<sway_grass>());
    struct Embedded {
        GroundTexture texture;
        std::span<const std::uint8_t> (*png)();
        bool srgb;
    };
    const Embedded embedded[] = {
        {GroundTexture::Dirt, textures::ground_dirt_png, true},
        {GroundTexture::Grass, textures::ground_grass_png, true},
        {GroundTexture::GrassData, textures::ground_grass_data_png, false},
        {GroundTexture::Wash, textures::ground_wash_png, true},
        {GroundTexture::Understory, textures::ground_understory_png, true},
        {GroundTexture::UnderstoryData, textures::ground_understory_data_png, false},
    };
    auto& images = *world.resource<engine::AssetStore<engine::Image>>();
    for (const Embedded& e : embedded)
        images.insert(ground_texture(e.texture), ground_image(e.png(), e.srgb));
}

}  // namespace zandrel_client::ground
