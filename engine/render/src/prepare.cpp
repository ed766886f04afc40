// Frame preparation without GL: the active cameras in order, each with its visible draws (opaque, then
// transparent back to front) and every draw's model matrix packed into one array.
#include "drawables.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <glm/common.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine {
namespace {

void pack(FramePlan& plan, DrawItem& item, const glm::mat4& m) {
    // Counted in matrices, not floats, and taken before the insert: with 32 floats already there
    // the item gets index 2.
    item.packed = static_cast<std::uint32_t>(plan.packed.size() / 16);
    const float* p = glm::value_ptr(m);
    plan.packed.insert(plan.packed.end(), p, p + 16);
}

// Adds one plan for each active camera with a non-empty viewport. The values are copied out, so
// the later steps work on the plan and not on the camera components.
void collect_cameras(World& world, FramePlan& plan) {
    const auto* clear = world.resource<ClearColour>();
    const Colour default_clear = clear != nullptr ? clear->colour : Colour::black();
    for (auto [e, camera, projection, global] :
         world.query<Entity, const RenderCamera&, const OrthoProjection&, const GlobalTransform&>()) {
        if (!camera.active) continue;
        const Viewport v = camera.effective_viewport();
        // A zero-size target or viewport (a minimised window) draws nothing.
        if (v.size.x == 0 || v.size.y == 0) continue;
        CameraPlan c;
        c.entity = e;
        c.order = camera.order;
        c.target = camera.target;
        c.target_size = camera.target_size;
        c.viewport = v;
        // A sample count of 0 is taken as 1.
        c.msaa_samples = std::max<std::uint32_t>(camera.msaa_samples, 1);
        c.clear = camera.clear.mode != ClearConfig::Mode::None;
        // Only Custom uses the camera's own colour; any other mode gets the ClearColour resource,
        // or black without one.
        c.clear_colour = camera.clear.mode == ClearConfig::Mode::Custom ? camera.clear.colour : default_clear;
        const bool image = camera.target.kind == RenderTarget::Kind::Image;
        // The inverse of the camera's world matrix takes world space to camera space: with the
        // camera at (10, 0), the world point (10, 0) lands at the origin. The projection is told
        // whether it draws into an image.
        c.view_proj = projection.matrix(image) * glm::inverse(global.matrix);
        c.position = global.translation();
        plan.cameras.push_back(std::move(c));
    }
    std::stable_sort(plan.cameras.begin(), plan.cameras.end(), [](const CameraPlan& a, const CameraPlan& b) {
        // Cameras with equal order fall back on the entity, so their sequence does not depend on
        // how the query walks them.
        return a.order != b.order ? a.order < b.order : a.entity < b.entity;
    });
}

}  // namespace

// Works in three steps: cameras, then one shared list of draws with their matrices, then for each
// camera the indices of the draws it sees. The plan is cleared first, so it can be reused from
// frame to frame.
void prepare_frame(World& world, FramePlan& plan) {
    plan.clear();
    collect_cameras(world, plan);
    if (plan.cameras.empty()) return;

    const auto* meshes = world.resource<AssetStore<Mesh>>();
    const auto* colours = world.resource<AssetStore<ColourMaterial>>();
    const auto* customs = world.resource<AssetStore<CustomMaterial>>();
    const auto* images = world.resource<AssetStore<Image>>();

    const auto* states = world.column_if<VisibilityState>();
    const auto* globals = world.column_if<GlobalTransform>();
    // The cameras stay in the plan here, with empty draw lists.
    if (states == nullptr || globals == nullptr) return;
    // Gives null both for a column that does not exist and for an entity without the component, so
    // the loop below needs only one test.
    const auto optional = [](const auto* column, std::uint32_t i) {
        return column != nullptr && column->has(i) ? &column->at(i) : nullptr;
    };
    const auto* mesh_column = world.column_if<Mesh2d>();
    const auto* colour_column = world.column_if<ColourMaterial2d>();
    const auto* custom_column = world.column_if<CustomMaterial2d>();
    const auto* sprite_column = world.column_if<Sprite>();
    const auto* layer_column = world.column_if<LayerMask>();
    const auto* bounds_column = world.column_if<WorldBounds>();
    // Only the entities in view are looked at further: most of a large world is not.
    std::vector<std::uint32_t> shown;
    states->for_each_index([&](std::uint32_t i) {
        if (states->at(i).in_view && globals->has(i)) shown.push_back(i);
    });
    for (const std::uint32_t i : shown) {
        const Entity e = world.entity_at(i);
        const GlobalTransform& global = globals->at(i);
        const Mesh2d* mesh = optional(mesh_column, i);
        const ColourMaterial2d* colour = optional(colour_column, i);
        const CustomMaterial2d* custom = optional(custom_column, i);
        const Sprite* sprite = optional(sprite_column, i);
        const LayerMask* layers = optional(layer_column, i);
        const WorldBounds* bounds = optional(bounds_column, i);
        DrawItem item;
        item.entity = e;
        // An entity without a LayerMask gets the default mask, as a camera without one does
        // further down.
        item.layers = layers != nullptr ? *layers : LayerMask{};
        if (bounds != nullptr) item.bounds = *bounds;
        // A sprite goes first: an entity with both a sprite and a mesh is drawn as the sprite
        // only.
        if (sprite != nullptr) {
            item.kind = DrawItem::Kind::Sprite;
            // Points into the sprite column rather than copying, so the plan must be used before
            // that column changes.
            item.sprite = sprite;
            // Sprites always count as transparent and so take part in the sort by z.
            item.blend = true;
            // Maps the unit square onto the sprite's rectangle. For min (-8, -4) and max (8, 4)
            // the scale is 16 × 8 and the offset (-8, -4), so (0, 0) lands on min and (1, 1) on
            // max.
            const SpriteRect r = sprite_rect(*sprite, images);
            glm::mat4 local(1.0f);
            local[0][0] = r.max.x - r.min.x;
            local[1][1] = r.max.y - r.min.y;
            local[3] = glm::vec4(r.min, 0.0f, 1.0f);
            pack(plan, item, global.matrix * local);
        } else if (mesh != nullptr && meshes != nullptr && meshes->contains(mesh->mesh.id())) {
            item.mesh = mesh->mesh.id();
            if (colour != nullptr && colours != nullptr) {
                const ColourMaterial* m = colours->get(colour->material);
                // Materials are looked up before pack(), so a draw that is skipped leaves no
                // unused matrix behind.
                if (m == nullptr) continue;
                item.kind = DrawItem::Kind::Colour;
                item.material = colour->material.id();
                item.blend = m->blends();
            } else if (custom != nullptr && customs != nullptr) {
                const CustomMaterial* m = customs->get(custom->material);
                if (m == nullptr) continue;
                item.kind = DrawItem::Kind::Custom;
                item.material = custom->material.id();
                item.blend = m->blends();
                item.depth_bias = m->depth_bias;
            } else {
                continue;
            }
            pack(plan, item, global.matrix);
        } else {
            continue;
        }
        // World z plus the bias is the sort key for transparent draws; the bias does not enter the
        // packed matrix.
        item.z = global.matrix[3][2] + item.depth_bias;
        plan.items.push_back(item);
    }

    for (CameraPlan& c : plan.cameras) {
        // The camera's world rectangle from its view-projection: NDC −1 … 1 back to world x and y.
        const glm::mat4 inv = glm::inverse(c.view_proj);
        // Starts inside out, so the first corner sets both ends.
        glm::vec2 vmin(INFINITY), vmax(-INFINITY);
        for (int i = 0; i < 4; ++i) {
            // The two low bits of i pick the corner: 0 is (-1, -1), 1 is (1, -1), 2 is (-1, 1), 3
            // is (1, 1). All four are needed because a rotated camera's extremes can lie at any of
            // them; the result is the upright box around its view.
            const glm::vec4 w = inv * glm::vec4((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, 0.0f, 1.0f);
            vmin = glm::min(vmin, glm::vec2(w));
            vmax = glm::max(vmax, glm::vec2(w));
        }
        const auto* cam_layers = world.get<LayerMask>(c.entity);
        const LayerMask mask = cam_layers != nullptr ? *cam_layers : LayerMask{};
        for (std::uint32_t i = 0; i < plan.items.size(); ++i) {
            const DrawItem& item = plan.items[i];
            if (!item.layers.intersects(mask)) continue;
            // A draw without valid bounds is not culled, since nothing is known about where it
            // lies.
            if (item.bounds.valid && !overlaps(item.bounds.min, item.bounds.max, vmin, vmax)) continue;
            (item.blend ? c.transparent : c.opaque).push_back(i);
        }
        // Sorts indices, as the items are shared between the cameras. Lower z comes first, so that
        // nearer draws blend over farther ones: z of 1, 3, 2 is drawn as 1, 2, 3. The entity
        // settles ties, which keeps overlapping draws at the same z from swapping between frames.
        std::sort(c.transparent.begin(), c.transparent.end(), [&](std::uint32_t a, std::uint32_t b) {
            const DrawItem& x = plan.items[a];
            const DrawItem& y = plan.items[b];
            return x.z != y.z ? x.z < y.z : x.entity < y.entity;
        });
    }
}

}  // namespace engine
