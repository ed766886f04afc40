// Component placement and region triangles. The parent walk is iterative so that a long or cyclic
// parent chain in bad content can neither hang nor exhaust the stack.
#include "zandrel_content/derived/geometry.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory_resource>

#include <fmt/format.h>

namespace zandrel_content::derived {
namespace {

using manifest::RuntimeComponent;
using manifest::RuntimeManifest;
using manifest::RuntimeRegion;

// Linear search; of components sharing an id the first one wins, and an unknown id gives nullptr.
const RuntimeComponent* find_component(const std::vector<RuntimeComponent>& components, std::string_view id) {
    for (const auto& c : components)
        if (c.component_id == id) return &c;
    return nullptr;
}

// Places a component's own mesh in the asset's space. Vertices keep their order, so the indices
// can be copied unchanged.
engine::Result<RuntimeComponentGeometry, std::string> placed_component_geometry(
    const RuntimeComponent& component, const RuntimeManifest& manifest) {
    if (!component.mesh)
        return engine::Err(
            fmt::format("Component {} has no Fill Mesh to take geometry from", component.name));
    auto world = component_world_transform(component, manifest.components);
    if (!world) return engine::Err(std::move(world).error());
    RuntimeComponentGeometry out{component.component_id, component.name, {}, component.mesh->indices};
    out.vertices.reserve(component.mesh->vertices.size());
    for (const Point v : component.mesh->vertices) out.vertices.push_back(world->apply(v));
    return out;
}

// Merges the meshes of an instanced asset into one shape. Each vertex goes through two transforms:
// first from its source component into the instanced asset, then through the placement of the
// referencing component in this manifest.
engine::Result<RuntimeComponentGeometry, std::string> referenced_component_geometry(
    const RuntimeComponent& component, const RuntimeManifest& manifest) {
    auto outer = component_world_transform(component, manifest.components);
    if (!outer) return engine::Err(std::move(outer).error());
    RuntimeComponentGeometry out{component.component_id, component.name, {}, {}};
    for (const auto& source : component.source_components) {
        // A source without a mesh is passed over; the call fails for lack of geometry only if no
        // source contributes a vertex.
        if (!source.mesh) continue;
        // The instanced asset's parents are its own components, not the referencing manifest's.
        auto inner = component_world_transform(source, component.source_components);
        if (!inner) return engine::Err(std::move(inner).error());
        // Vertex counts of real content are far below 2^32; the wrap is harmless for checked use.
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        // `base` has to be read before these vertices are appended. If the first source brought 4
        // vertices, index 2 of the second source becomes 6.
        for (const Point v : source.mesh->vertices) out.vertices.push_back(outer->apply(inner->apply(v)));
        for (const std::uint32_t i : source.mesh->indices) out.indices.push_back(i + base);
    }
    if (out.vertices.empty())
        return engine::Err(fmt::format(
            "Reference {} instances an Asset with no Fill Mesh to take geometry from", component.name));
    return out;
}

}  // namespace

// Scales first, then rotates, then moves; the two axes are the images of the unit vectors. With
// rotation 0, scale (2, 3) and position (5, 1) the axes are (2, 0) and (0, 3), so the point (1, 1)
// lands on (7, 4).
Affine2 Affine2::from_transform(const manifest::RuntimeTransform& transform) {
    const float c = std::cos(transform.rotation_radians);
    const float s = std::sin(transform.rotation_radians);
    return Affine2{Point{c * transform.scale.x, s * transform.scale.x},
                   Point{-s * transform.scale.y, c * transform.scale.y}, transform.position};
}

Point Affine2::apply(Point p) const {
    return Point{x_axis.x * p.x + y_axis.x * p.y + translation.x,
                 x_axis.y * p.x + y_axis.y * p.y + translation.y};
}

// The result applied to p equals apply(inner.apply(p)). The inner axes are directions and take the
// linear part alone, while the inner translation is a point and also picks up this translation.
// Swapping the two operands gives a different transform in general.
Affine2 Affine2::then_inner(const Affine2& inner) const {
    const auto linear = [&](Point v) {
        return Point{x_axis.x * v.x + y_axis.x * v.y, x_axis.y * v.x + y_axis.y * v.y};
    };
    return Affine2{linear(inner.x_axis), linear(inner.y_axis), apply(inner.translation)};
}

// Walks up to the root, then composes from the root down: parent·local at every level. `first_visit`
// answers false for an id already on the way, which is a cycle; `chain` receives the walked components.
template <class Chain, class FirstVisit>
static engine::Result<Affine2, std::string> world_transform(const RuntimeComponent& component,
                                                            const std::vector<RuntimeComponent>& components,
                                                            Chain& chain, FirstVisit&& first_visit) {
    const RuntimeComponent* current = &component;
    while (true) {
        // Asked before the component joins the chain, so `first_visit` sees the earlier components
        // and not the current one. This test is what ends the loop on cyclic parents.
        if (!first_visit(current->component_id)) return engine::Err(std::string("component transform cycle"));
        chain.push_back(current);
        if (!current->parent_component_id) break;
        const RuntimeComponent* parent = find_component(components, *current->parent_component_id);
        if (!parent)
            return engine::Err(fmt::format("missing parent component {}", *current->parent_component_id));
        current = parent;
    }
    // The chain runs from the component up to its root, so its last element is the root, and it
    // holds at least one element because the push comes before the break. For child, parent, root
    // the product is root·parent·child.
    Affine2 result = Affine2::from_transform(chain.back()->local_transform);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        result = result.then_inner(Affine2::from_transform((*it)->local_transform));
    return result;
}

// Ids already in `visiting` count as being on the way: if the component or one of its ancestors is
// in the set on entry, the call reports a cycle.
engine::Result<Affine2, std::string> component_world_transform(
    const RuntimeComponent& component, const std::vector<RuntimeComponent>& components,
    ComponentIdSet& visiting) {
    std::vector<const RuntimeComponent*> chain;
    auto result = world_transform(component, components, chain,
                                  [&](const std::string& id) { return visiting.insert(id).second; });
    // After a success the caller's set is as it was; after a failure it is of no further use.
    if (result)
        for (const RuntimeComponent* c : chain) visiting.erase(c->component_id);
    return result;
}

engine::Result<Affine2, std::string> component_world_transform(
    const RuntimeComponent& component, const std::vector<RuntimeComponent>& components) {
    // The same walk with the visited ids kept as views: no copies for the short chains of real
    // content, and a hash set only once a chain grows long. The chain itself starts out on the stack.
    std::array<std::byte, 32 * sizeof(const RuntimeComponent*)> chain_storage;
    // This resource does not reuse blocks the growing vector gives back, so the array is used up
    // before a chain reaches 32 entries; further blocks then come from the default memory
    // resource. It must be declared before the vector so that it outlives it.
    std::pmr::monotonic_buffer_resource chain_memory(chain_storage.data(), chain_storage.size());
    std::pmr::vector<const RuntimeComponent*> chain(&chain_memory);
    std::unordered_set<std::string_view> long_chain;
    return world_transform(component, components, chain, [&](const std::string& id) {
        // The chain holds the components walked so far, without the current one, so a plain scan
        // compares against at most 31 ids.
        if (chain.size() < 32) {
            for (const RuntimeComponent* c : chain)
                if (c->component_id == id) return false;
            return true;
        }
        // Runs once, when the chain first holds 32 components, and hands their ids to the set.
        // Without it, a cycle leading back to one of them would be noticed only after walking part
        // of it again. The views stay valid because the ids belong to the components, which
        // outlive the walk.
        if (long_chain.empty())
            for (const RuntimeComponent* c : chain) long_chain.insert(c->component_id);
        return long_chain.insert(id).second;
    });
}

// Picks one of three sources: the region's own vertices, the merged meshes of an instanced asset,
// or the mesh of a component in this manifest. Authored vertices are taken as they stand, with no
// transform applied and no look at the source component.
engine::Result<RuntimeComponentGeometry, RegionGeometryError> region_geometry(const RuntimeManifest& manifest,
                                                                              const RuntimeRegion& region) {
    if (region.geometry_source == "authored")
        return RuntimeComponentGeometry{region.region_id, region.name, region.vertices, region.indices};
    const RuntimeComponent* component = find_component(manifest.components, region.source_component_id);
    if (!component)
        return engine::Err(RegionGeometryError(
            fmt::format("{} Region '{}' names Component {}, which the manifest does not have",
                        manifest.asset_key, region.name, region.source_component_id)));
    // A component with a source asset key takes its shape from the instanced components, even if
    // it also has a mesh of its own.
    auto geometry = component->source_asset_key ? referenced_component_geometry(*component, manifest)
                                                : placed_component_geometry(*component, manifest);
    if (!geometry)
        return engine::Err(RegionGeometryError(
            fmt::format("{} Region '{}': {}", manifest.asset_key, region.name, geometry.error())));
    return std::move(geometry).value();
}

// Adds up the triangle areas after placement, so the scales of the component and its parents
// count. Overlapping triangles each add their full area. A component without a mesh has area 0,
// which is not an error.
engine::Result<float, std::string> transformed_mesh_area(const RuntimeComponent& component,
                                                         const std::vector<RuntimeComponent>& components) {
    if (!component.mesh) return 0.0f;
    auto world = component_world_transform(component, components);
    if (!world) return engine::Err(std::move(world).error());
    const auto& vertices = component.mesh->vertices;
    const auto& indices = component.mesh->indices;
    float area = 0.0f;
    // Written as t + 3 <= size so that an empty list ends at once; size - 3 would wrap around for
    // fewer than three indices.
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k)
            if (indices[t + k] >= vertices.size())
                return engine::Err(fmt::format("component {} mesh index {} is outside its {} vertices",
                                               component.component_id, indices[t + k], vertices.size()));
        const Point a = world->apply(vertices[indices[t]]);
        const Point b = world->apply(vertices[indices[t + 1]]);
        const Point c = world->apply(vertices[indices[t + 2]]);
        const Point u = b - a;
        const Point v = c - a;
        // Half the length of the cross product. The absolute value makes winding irrelevant, so a
        // component mirrored by a negative scale still adds area. Sides u = (4, 0) and v = (0, 3)
        // give 12 × 0.5 = 6.
        area += std::fabs(u.x * v.y - u.y * v.x) * 0.5f;
    }
    return area;
}

// Takes just the position of the frame found for the role; its rotation and scale are dropped. An
// error from the frame search is passed on as text.
engine::Result<Point, std::string> unique_frame(const RuntimeManifest& manifest, std::string_view role) {
    auto frame = manifest::attachment_frame(manifest, role);
    if (!frame) return engine::Err(frame.error().text());
    const Point p = (*frame)->asset_transform.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return engine::Err(
            fmt::format("{} attachment frame {} must contain finite coordinates", manifest.asset_key, role));
    return p;
}

// An authored region needs its component here too, although region_geometry accepts it without
// one. Code that calls both, as named_region_geometries does, therefore rejects an authored region
// with an unknown component.
engine::Result<std::string, std::string> region_surface_name(const RuntimeManifest& manifest,
                                                             const RuntimeRegion& region) {
    if (const RuntimeComponent* c = find_component(manifest.components, region.source_component_id))
        return c->name;
    return engine::Err(
        fmt::format("{} {} Region '{}' is attached to Component {}, which the manifest does not have",
                    manifest.asset_key, region.role, region.name, region.source_component_id));
}

}  // namespace zandrel_content::derived
