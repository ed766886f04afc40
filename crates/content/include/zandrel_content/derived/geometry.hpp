// Plain triangle geometry in asset space derived from a manifest: placed components, the triangles of
// a gameplay region, placed fill-mesh areas and attachment-frame positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/error.hpp"
#include "zandrel_content/manifest.hpp"

namespace zandrel_content::derived {

using manifest::Point;

// Failure of region geometry and of its collision checks.
class RegionGeometryError : public OneLineError<RegionGeometryError> {
  public:
    static constexpr std::string_view kTypeName = "RegionGeometryError";
    using OneLineError::OneLineError;
};

// A 2D affine transform: p ↦ x_axis·p.x + y_axis·p.y + translation.
struct Affine2 {
    Point x_axis{1.0f, 0.0f};
    Point y_axis{0.0f, 1.0f};
    Point translation{0.0f, 0.0f};

    // T(position)·R(rotation)·S(scale), with single-precision sine and cosine.
    static Affine2 from_transform(const manifest::RuntimeTransform& transform);
    Point apply(Point p) const;
    // this·inner: applies `inner` first.
    Affine2 then_inner(const Affine2& inner) const;
    friend bool operator==(const Affine2&, const Affine2&) = default;
};

// The triangles of one region, in asset space; indices are passed on as authored, unchecked.
struct RuntimeComponentGeometry {
    std::string component_id;
    std::string name;
    std::vector<Point> vertices;
    std::vector<std::uint32_t> indices;
    friend bool operator==(const RuntimeComponentGeometry&, const RuntimeComponentGeometry&) = default;
};

using ComponentIdSet = std::unordered_set<std::string>;

// Places `component` in asset space through its parents, looked up in `components` (first match wins).
// A parent chain that comes back to a component in `visiting` fails with "component transform cycle".
engine::Result<Affine2, std::string> component_world_transform(
    const manifest::RuntimeComponent& component, const std::vector<manifest::RuntimeComponent>& components,
    ComponentIdSet& visiting);
engine::Result<Affine2, std::string> component_world_transform(
    const manifest::RuntimeComponent& component, const std::vector<manifest::RuntimeComponent>& components);

engine::Result<RuntimeComponentGeometry, RegionGeometryError> region_geometry(
    const manifest::RuntimeManifest& manifest, const manifest::RuntimeRegion& region);

// Unsigned area of the placed fill mesh in square metres; 0 without a fill mesh. An index outside the
// mesh's vertices fails rather than being read.
engine::Result<float, std::string> transformed_mesh_area(
    const manifest::RuntimeComponent& component, const std::vector<manifest::RuntimeComponent>& components);

// Position of the single frame with `role`, which must be finite.
engine::Result<Point, std::string> unique_frame(const manifest::RuntimeManifest& manifest,
                                                std::string_view role);

// Name of the component the region is attached to.
engine::Result<std::string, std::string> region_surface_name(const manifest::RuntimeManifest& manifest,
                                                             const manifest::RuntimeRegion& region);

}  // namespace zandrel_content::derived
