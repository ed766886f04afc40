// Small hand-made manifests for the drawing tests: components with a square fill, outlines and eyes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zandrel_content/manifest.hpp"

namespace tessary_fixtures {

using zandrel_content::manifest::Point;
using zandrel_content::manifest::RuntimeComponent;
using zandrel_content::manifest::RuntimeManifest;
using zandrel_content::manifest::RuntimeMesh;
using zandrel_content::manifest::RuntimeRegionMesh;
using zandrel_content::manifest::RuntimeStrokeMesh;

// The axis-aligned square [x0, x1] × [y0, y1] as two triangles.
inline RuntimeMesh square(float x0, float y0, float x1, float y1) {
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {0, 1, 2, 0, 2, 3}};
}

inline RuntimeComponent component(std::string id, std::int32_t z_index, bool filled = true) {
    RuntimeComponent c;
    c.component_id = id;
    c.name = std::move(id);
    c.z_index = z_index;
    if (filled) c.mesh = square(0.0f, 0.0f, 1.0f, 1.0f);
    return c;
}

inline RuntimeComponent parented(RuntimeComponent c, std::string parent) {
    c.parent_component_id = std::move(parent);
    return c;
}

inline RuntimeComponent at(RuntimeComponent c, Point position, float rotation = 0.0f,
                           Point scale = {1.0f, 1.0f}) {
    c.local_transform = {position, rotation, scale};
    return c;
}

// A ribbon of one quad per edge of the square [0, 1]², each quad [q0, q1, q2, q2, q1, q5].
inline RuntimeStrokeMesh square_outline(bool has_outline = true, bool closed = true) {
    RuntimeStrokeMesh stroke;
    stroke.has_outline = has_outline;
    stroke.runs = {{closed}};
    const Point corners[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (std::uint32_t k = 0; k < 4; ++k) {
        const Point a = corners[k], b = corners[(k + 1) % 4];
        const auto base = static_cast<std::uint32_t>(stroke.vertices.size());
        stroke.vertices.insert(stroke.vertices.end(), {a + Point{0.0f, 0.01f}, a - Point{0.0f, 0.01f},
                                                       b + Point{0.0f, 0.01f}, b, b, b - Point{0.0f, 0.01f}});
        stroke.indices.insert(stroke.indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 5});
    }
    return stroke;
}

inline RuntimeManifest manifest(std::string key, std::vector<RuntimeComponent> components) {
    RuntimeManifest m;
    m.schema_version = 24;
    m.asset_id = key + "_id";
    m.asset_key = std::move(key);
    m.components = std::move(components);
    return m;
}

}  // namespace tessary_fixtures
