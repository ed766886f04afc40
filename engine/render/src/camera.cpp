// Camera update: target sizes, effective viewports and the orthographic area per frame.
#include "engine/render/camera.hpp"

#include "engine/ecs/ecs.hpp"
#include "engine/render/transform.hpp"
#include "engine/window/window.hpp"

#include <glm/common.hpp>

#include <algorithm>

namespace engine {

// Turns target sizes into the world rectangle an orthographic camera shows. update_cameras stores
// the size of the window or image a camera draws into, cuts the viewport to that size, then fits
// the projection's area to the viewport's pixels; matrix maps that area and the near–far range to
// clip space. The order matters, since the viewport is cut against the target size just stored.
Viewport RenderCamera::effective_viewport() const {
    if (!viewport) return {{0u, 0u}, target_size, 0.0f, 1.0f};
    Viewport v = *viewport;
    // A viewport reaching past the target is cut at its edge.
    v.position = glm::min(v.position, target_size);
    v.size = glm::min(v.size, target_size - v.position);
    return v;
}

void OrthoProjection::update(float viewport_width, float viewport_height) {
    const float w = viewport_width, h = viewport_height;
    // A zero size, as for a minimised window or an image not found, keeps the last area instead of
    // dividing by zero.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    glm::vec2 size = extent.kind == ViewExtent::Kind::Height
                         ? glm::vec2(extent.height * (w / h), extent.height)
                         : glm::vec2(extent.width, extent.height);
    size *= scale;
    // origin is the fraction of the size that lies left of and below zero: a height of 10 with
    // origin.y 0.5 gives −5 to 5.
    area.min = -origin * size;
    area.max = (glm::vec2(1.0f) - origin) * size;
}

glm::mat4 OrthoProjection::matrix(bool flip_y) const {
    glm::mat4 m(0.0f);
    const float w = area.width(), h = area.height();
    const float depth = far - near;
    if (w == 0.0f || h == 0.0f || depth == 0.0f) return m;
    m[0][0] = 2.0f / w;
    m[1][1] = (flip_y ? -2.0f : 2.0f) / h;
    // Larger z is nearer: NDC z grows with z, and the depth test keeps the greater value.
    m[2][2] = 2.0f / depth;
    // With the x scale above, this sends area.min.x to −1 and area.max.x to 1.
    m[3][0] = -(area.max.x + area.min.x) / w;
    m[3][1] = (flip_y ? 1.0f : -1.0f) * (area.max.y + area.min.y) / h;
    m[3][2] = -(far + near) / depth;
    m[3][3] = 1.0f;
    return m;
}

void update_cameras(World& world) {
    glm::uvec2 window_size{0u};
    if (const Entity w = primary_window(world); !w.is_null()) {
        const Window* window = world.get<Window>(w);
        window_size = {window->physical_width, window->physical_height};
    }
    const auto* images = world.resource<AssetStore<Image>>();
    for (auto [camera, projection] : world.query<Mut<RenderCamera>, Option<Mut<OrthoProjection>>>()) {
        glm::uvec2 size{0u};
        if (camera.get().target.kind == RenderTarget::Kind::Window) {
            size = window_size;
        } else if (images != nullptr) {
            if (const Image* image = images->get(camera.get().target.image))
                size = {image->width, image->height};
        }
        if (camera.get().target_size != size) camera->target_size = size;
        if (!projection) continue;
        const Viewport v = camera.get().effective_viewport();
        OrthoProjection next = projection.get();
        next.update(static_cast<float>(v.size.x), static_cast<float>(v.size.y));
        projection.set_if_different(next);
    }
}

}  // namespace engine
