// The render plugin: asset types, required components, the PostUpdate work (cameras, propagation,
// visibility) and, with a GL window, the renderer that draws in Render.
#include "engine/render/render_plugin.hpp"
#include "builtin_shaders.hpp"
#include "drawables.hpp"
#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "gl_renderer.hpp"

namespace engine {

void draw_frame(World& world);
void release_gpu_assets(World& world);

// Registers everything that works without GL first and adds the renderer last, so a headless app
// still gets the assets, transforms and visibility.
void RenderPlugin::build(App& app) const {
    add_asset<Mesh>(app);
    add_asset<Image>(app);
    add_asset<ColourMaterial>(app);
    add_asset<CustomMaterial>(app);
    add_asset<Shader>(app);
    app.init_resource<ClearColour>();
    app.init_resource<MeshBoundsCache>();
    ShaderChunks chunks;
    chunks.add("mesh2d", shaders::kMesh2d);
    app.insert_resource(std::move(chunks));
    app.insert_main_thread_resource(RenderOverlays{});

    // Pairs components with those the systems look for: prepare_frame passes over an entity
    // without GlobalTransform or VisibilityState, and a camera without OrthoProjection, with no
    // error.
    app.require_components<Transform, GlobalTransform>();
    app.require_components<Visibility, VisibilityState>();
    app.require_components<Mesh2d, Transform>();
    app.require_components<Mesh2d, Visibility>();
    app.require_components<Mesh2d, WorldBounds>();
    app.require_components<Sprite, Transform>();
    app.require_components<Sprite, Visibility>();
    app.require_components<Sprite, WorldBounds>();
    app.require_components<RenderCamera, Transform>();
    app.require_components<RenderCamera, OrthoProjection>();

    // The order matters: propagate_transforms tests cull groups against the active views, so the
    // cameras have to be updated before it.
    app.configure_sets(PostUpdate,
                       chain(RenderSet::CameraUpdate, RenderSet::Propagate, RenderSet::Visibility));
    app.add_systems(PostUpdate, system<update_cameras>().in_set(RenderSet::CameraUpdate));
    app.add_systems(PostUpdate, system<propagate_transforms>().in_set(RenderSet::Propagate));
    app.add_systems(PostUpdate, system<compute_visibility>().in_set(RenderSet::Visibility));
    app.configure_sets(Render, chain(RenderSet::Draw, RenderSet::Assets, RenderSet::Cleanup));
    // Registered even when headless, unlike draw_frame; the chain puts it after the frame's
    // drawing.
    app.add_systems(Render, system<release_gpu_assets>().in_set(RenderSet::Cleanup));

    if (headless) return;
    // Read once, while the plugin is built, so the window resource must be in the world by then.
    const auto* native = app.world().resource<NativeWindow>();
    if (native == nullptr || native->headless()) return;
    // A GL context is current on one thread at a time, so the renderer is tied to the main thread.
    app.insert_main_thread_resource(GlRenderer(*native));
    app.add_systems(Render, system<draw_frame>().in_set(RenderSet::Draw));
}

}  // namespace engine
