// Writes fixture manifests as package JSON, so tests can break a package at the text level.
#pragma once

#include <nlohmann/json.hpp>

#include "zandrel_content/manifest.hpp"

namespace fixture {

// Point coordinates are floats and JSON numbers are held as doubles. Widening is exact, so a value
// such as 0.1f comes back as the same float when the reader narrows it.
inline nlohmann::json point_json(zandrel_content::manifest::Point p) {
    return nlohmann::json::array({p.x, p.y});
}

inline nlohmann::json points_json(const std::vector<zandrel_content::manifest::Point>& points) {
    // The explicit array matters for an empty list: it writes [], where a default-constructed json
    // would write null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& p : points) out.push_back(point_json(p));
    return out;
}

inline nlohmann::json component_json(const zandrel_content::manifest::RuntimeComponent& c) {
    // Braced pairs whose first element is a string become JSON objects, so this list and the
    // nested transform are written as objects, while point_json supplies the two-number arrays
    // inside.
    nlohmann::json j = {{"component_id", c.component_id},
                        {"name", c.name},
                        {"z_index", c.z_index},
                        {"local_transform",
                         {{"position", point_json(c.local_transform.position)},
                          {"rotation_radians", c.local_transform.rotation_radians},
                          {"scale", point_json(c.local_transform.scale)}}}};
    // An unset optional writes no key at all rather than null; the reader takes both as none, and
    // so do the optional members below.
    if (c.parent_component_id) j["parent_component_id"] = *c.parent_component_id;
    if (c.projection_depth_corners) {
        // A list that is present but empty still writes [], which keeps it distinct from an absent
        // one.
        j["projection_depth_corners"] = nlohmann::json::array();
        for (const auto& corner : *c.projection_depth_corners)
            j["projection_depth_corners"].push_back(
                {{"point_id", corner.point_id}, {"position", point_json(corner.position)}});
    }
    if (c.mesh) j["mesh"] = {{"vertices", points_json(c.mesh->vertices)}, {"indices", c.mesh->indices}};
    if (c.source_asset_key) j["source_asset_key"] = *c.source_asset_key;
    if (c.source_asset_id) j["source_asset_id"] = *c.source_asset_id;
    return j;
}

// Components (fill meshes, parents, corners, references), regions and frames; enough for the fixtures.
inline nlohmann::json package_json(const zandrel_content::manifest::RuntimeManifest& m) {
    // The category is the constant "single" and does not come from the manifest, so a test that
    // needs another category must edit the returned JSON.
    nlohmann::json j = {{"schema_version", m.schema_version},
                        {"asset_id", m.asset_id},
                        {"asset_key", m.asset_key},
                        {"asset_type", m.asset_type},
                        {"asset_category", "single"},
                        {"asset_pivot", point_json(m.asset_pivot)},
                        {"presentation", {{"authored_facing", to_string(m.presentation.authored_facing)}}},
                        {"components", nlohmann::json::array()},
                        {"attachment_frames", nlohmann::json::array()},
                        {"regions", nlohmann::json::array()}};
    // component_json writes neither pivots, projection_depth_meters nor contour_stroke_mesh. A
    // fixture that sets one of them needs the key added there, or the value is lost on the way to
    // the reader.
    for (const auto& c : m.components) j["components"].push_back(component_json(c));
    for (const auto& f : m.attachment_frames)
        j["attachment_frames"].push_back({{"frame_id", f.frame_id},
                                          {"role", f.role},
                                          {"asset_transform",
                                           {{"position", point_json(f.asset_transform.position)},
                                            {"rotation_radians", f.asset_transform.rotation_radians}}}});
    // Vertices and indices are written even when empty, as for a region that takes its geometry
    // from a component.
    for (const auto& r : m.regions)
        j["regions"].push_back({{"region_id", r.region_id},
                                {"name", r.name},
                                {"role", r.role},
                                {"geometry_source", r.geometry_source},
                                {"source_component_id", r.source_component_id},
                                {"vertices", points_json(r.vertices)},
                                {"indices", r.indices}});
    return j;
}

}  // namespace fixture
