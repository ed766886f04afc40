// The ground pass: a second camera renders the Overworld's ground surfaces into an image at the render scale,
// and a sprite and a grid quad show it under the rest of the Overworld at full resolution.
#include "zandrel_client/ground_pass/ground_pass.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/fatal.hpp"
#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/subzandrel/framing.hpp"
#include "zandrel_client/view_settings.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_embedded/ground_grid_shader.hpp"

namespace zandrel_client::ground_pass {

namespace {

// Keeps a second camera on the same view as the presentation camera, so that the ground can be
// drawn into an image of another resolution and shown beneath the Overworld. The GroundPass
// resource holds the image, its size and the render scale; the plugin creates it with a 1 × 1
// image, which spawn_parts hands to the camera and the sprite. Each frame update_ground_pass
// switches the pass on or off, moves camera and overlays along, and replaces the image when the
// wanted size changes.
constexpr zandrel_world_data::subworld::SubworldId kOverworld{1};

// One unit wide and centred on the origin, so that the transform's scale is the quad's size in the
// world. The v coordinate is 0 at the top edge.
engine::Mesh unit_quad() {
    engine::Mesh m;
    m.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    m.uvs = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// What the presentation camera shows, when the pass can follow it this frame.
struct Followed {
    engine::Transform transform;
    engine::OrthoProjection projection;  // the ground camera's: the same world rectangle, both sides fixed
    glm::uvec2 viewport{0u};
    glm::vec2 world_size{0.0f};  // w × h before the projection's scale
};

// Yields a value only if the Overworld is in view through a single active camera whose viewport is
// not empty and whose extent is given by its height. In every other case the caller turns the pass
// off, so the division below cannot meet a zero height.
template <class Cameras>
std::optional<Followed> follow(const engine::OptionRes<subzandrel::ActiveView>& view,
                               const Cameras& cameras) {
    if (!view || view->subworld != kOverworld) return std::nullopt;
    const auto camera = cameras.single();
    if (!camera) return std::nullopt;
    const auto& [render, transform, projection] = *camera;
    if (!render.active || !render.viewport) return std::nullopt;
    if (projection.extent.kind != engine::ViewExtent::Kind::Height) return std::nullopt;
    const glm::uvec2 viewport = render.viewport->size;
    if (viewport.x == 0 || viewport.y == 0) return std::nullopt;
    const float h = projection.extent.height;
    // A 1920 × 1080 viewport with a height of 9 gives a width of 1920 × 9 / 1080 = 16.
    const float w = static_cast<float>(viewport.x) * h / static_cast<float>(viewport.y);
    Followed out{transform, projection, viewport, {w, h}};
    // Both sides are fixed because target_size rounds each side up, so the image's aspect can
    // differ slightly from the viewport's; a width derived from the image would not quite match
    // the main view.
    out.projection.extent = engine::ViewExtent::Size(w, h);
    return out;
}

}  // namespace

engine::CustomMaterial GroundGridMaterial::to_custom() const {
    engine::CustomMaterial m;
    m.vertex_shader = m.fragment_shader = kGroundGridShader;
    m.alpha_mode = engine::AlphaMode::Blend;
    m.depth_bias = 0.0f;
    m.block_name = "GroundGrid";
    const float lanes[4] = {grid.x, grid.y, grid.z, grid.w};
    m.uniform_bytes.resize(sizeof lanes);
    std::memcpy(m.uniform_bytes.data(), lanes, sizeof lanes);
    return m;
}

engine::Image pass_image(glm::uvec2 size) {
    engine::Image image = engine::Image::target(size.x, size.y);
    image.encoding = engine::ImageEncoding::Srgb;
    // Linear filtering smooths the image when it is stretched, and clamping keeps its edges from
    // blending with the opposite side.
    image.sampler =
        engine::ImageSampler{engine::AddressMode::ClampToEdge, engine::FilterMode::Linear, 0.0f, 32.0f};
    return image;
}

// At scale 0.5 a side of 1001 pixels gives 500.5 and is rounded up to 501. A product that is zero,
// negative or NaN gives 1, since max keeps its first argument when the comparison fails, so the
// image is never empty.
glm::uvec2 target_size(glm::uvec2 viewport, float scale) {
    const auto side = [scale](std::uint32_t pixels) {
        const double scaled = std::ceil(static_cast<double>(static_cast<float>(pixels) * scale));
        return engine::saturating_cast<std::uint32_t>(std::max(1.0, scaled));
    };
    return {side(viewport.x), side(viewport.y)};
}

// The camera starts inactive and both overlays hidden; update_ground_pass turns them on together
// once there is a view to follow.
void spawn_parts(engine::Commands commands, engine::Res<GroundPass> pass,
                 engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                 engine::ResMut<engine::AssetStore<GroundGridMaterial>> grids) {
    engine::RenderCamera camera;
    camera.order = kGroundCameraOrder;
    camera.active = false;
    camera.target = engine::RenderTarget::to_image(pass->image, 1.0f);
    camera.clear = engine::ClearConfig{engine::ClearConfig::Mode::Custom, engine::Colour::black()};
    camera.msaa_samples = 1;
    commands.spawn(camera, engine::OrthoProjection{}, engine::Transform{}, GroundCamera{},
                   engine::LayerMask::of({kGroundPassLayer}));

    engine::Sprite sprite;
    sprite.image = pass->image;
    sprite.colour = engine::Colour::white();
    // A placeholder, as the size is set on each frame in which the pass is active.
    sprite.custom_size = glm::vec2(1.0f, 1.0f);
    commands.spawn(sprite, GroundOverlay{}, engine::Transform::from_xyz(0.0f, 0.0f, -10.0f),
                   engine::LayerMask::of({kOverworldLayer}), engine::Visibility::Hidden);

    const auto design = zandrel_design::load_embedded();
    if (!design) engine::fatal("embedded game design parses");
    const auto& grid = design->ground_look.grid;
    // The grid lies just in front of the sprite, at −9.99 against −10, and is drawn at full
    // resolution. GroundMaterials::create sets the ground's own grid alpha to 0, so the lines are
    // not drawn twice.
    commands.spawn(engine::Mesh2d{meshes->add(unit_quad())},
                   materials::Material2d<GroundGridMaterial>{
                       grids->add(GroundGridMaterial{{grid.alpha, grid.pixels, 0.0f, 0.0f}})},
                   GroundOverlay{}, engine::Transform::from_xyz(0.0f, 0.0f, -9.99f),
                   engine::LayerMask::of({kOverworldLayer}), engine::Visibility::Hidden);
}

// Overlays, camera and image are brought in line within one call, so that the sprite covers
// exactly the rectangle that the ground camera renders.
void update_ground_pass(engine::OptionRes<subzandrel::ActiveView> view, engine::ResMut<GroundPass> pass,
                        engine::ResMut<engine::AssetStore<engine::Image>> images,
                        PresentationCameras presentation_cameras, GroundCameras ground_cameras,
                        GroundOverlays overlays, GroundSurfaces surfaces, engine::Commands commands) {
    const auto ground_camera = ground_cameras.single();
    if (!ground_camera) return;
    auto [camera, camera_transform, camera_projection] = *ground_camera;

    const std::optional<Followed> followed = follow(view, presentation_cameras);
    const bool active = followed.has_value();
    // Compared first, so that an unchanged camera is not written on every frame.
    if (camera.get().active != active) camera->active = active;

    const engine::Visibility wanted = active ? engine::Visibility::Inherited : engine::Visibility::Hidden;
    for (auto [transform, visibility, sprite] : overlays) {
        visibility.set_if_different(wanted);
        if (!active) continue;
        const float s = followed->projection.scale;
        // The world size is taken before the projection's scale, so the scale is applied here: 16
        // × 9 at scale 2 covers 32 × 18.
        const glm::vec2 size = followed->world_size * s;
        // Only x and y follow the camera; z keeps the value from spawn_parts, which holds the
        // order of sprite and grid.
        transform->translation.x = followed->transform.translation.x;
        transform->translation.y = followed->transform.translation.y;
        transform->rotation = followed->transform.rotation;
        // The sprite takes its size directly, while the grid quad, one unit across, takes it as a
        // scale.
        if (sprite) {
            sprite->custom_size = size;
        } else {
            transform->scale = {size.x, size.y, 1.0f};
        }
    }

    // Moved even while the pass is off, so the ground never shows unscaled in the main picture.
    const engine::LayerMask pass_layer = engine::LayerMask::of({kGroundPassLayer});
    // A surface already on the pass layer is skipped, so the insert happens once for each surface
    // and not on every frame.
    for (auto [entity, layers] : surfaces)
        if (layers == nullptr || !(*layers == pass_layer)) commands.insert(entity, pass_layer);

    if (!active) return;
    const glm::uvec2 size = target_size(followed->viewport, pass.get().scale);
    // A new size means a new image, so the camera's target and the sprite's image must both move
    // to the new handle; if one were left behind, the sprite would show an image that is no longer
    // drawn to.
    if (size != pass.get().size) {
        pass->image = images->add(pass_image(size));
        pass->size = size;
        camera->target = engine::RenderTarget::to_image(pass.get().image, 1.0f);
        for (auto [transform, visibility, sprite] : overlays)
            if (sprite) sprite->image = pass.get().image;
    }
    camera_transform.set_if_different(followed->transform);
    // The area is the camera update's to compute; only the settings decide whether to write.
    engine::OrthoProjection current = camera_projection.get();
    // With the area made equal, the comparison below sees just the other fields.
    current.area = followed->projection.area;
    if (!(current == followed->projection)) *camera_projection = followed->projection;
}

void GroundPassPlugin::build(engine::App& app) const {
    engine::World& world = app.world();
    world.resource<engine::AssetStore<engine::Shader>>()->insert(
        kGroundGridShader,
        engine::Shader{"ground_grid", std::string(zandrel_embedded::ground_grid_shader())});
    materials::add_material2d<GroundGridMaterial>(app);
    // The image has to exist before start-up, because spawn_parts takes its handle from the
    // resource. A viewport that needs more than 1 × 1 replaces it on the first frame the pass is
    // active.
    const engine::AssetHandle<engine::Image> image =
        world.resource<engine::AssetStore<engine::Image>>()->add(pass_image({1u, 1u}));
    app.insert_resource(GroundPass{image, {1u, 1u}, render_scale(env)});
    app.add_systems(engine::Startup, engine::system<spawn_parts>());
    // The framing decides the presentation camera's view first; the cameras' matrices follow from both.
    app.add_systems(engine::PostUpdate, engine::system<update_ground_pass>()
                                            .after(subzandrel::configure_view_camera)
                                            .before(engine::RenderSet::CameraUpdate)
                                            .before(engine::RenderSet::Propagate));
}

}  // namespace zandrel_client::ground_pass
