// The collision regions of one prop of the loaded content, checked as solids.
#include <fmt/format.h>

#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace zandrel_content::derived {

// Turns the regions of one prop whose role is exactly "collision" into shapes, in the order the
// manifest lists them. Each passes through region_geometry and then
// CollisionComponentGeometry::from_geometry; the first failure of either is returned and drops the
// shapes built so far. A prop without such regions yields an empty vector, not an error.
engine::Result<std::vector<CollisionComponentGeometry>, RegionGeometryError> prop_collision_geometry(
    const manifest::RuntimeContent& content, std::string_view key) {
    const manifest::RuntimeManifest* prop = content.prop(key);
    if (!prop) return engine::Err(RegionGeometryError(fmt::format("there is no prop Asset '{}'", key)));
    std::vector<CollisionComponentGeometry> shapes;
    for (const auto& region : prop->regions) {
        if (region.role != "collision") continue;
        auto geometry = region_geometry(*prop, region);
        if (!geometry) return engine::Err(std::move(geometry).error());
        auto shape = CollisionComponentGeometry::from_geometry(std::move(geometry).value());
        if (!shape) return engine::Err(std::move(shape).error());
        shapes.push_back(std::move(shape).value());
    }
    return shapes;
}

}  // namespace zandrel_content::derived
