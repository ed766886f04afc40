// Writes an authored asset as a package: the exporter's key order, coordinates rounded to 10 µm so the
// text is short and the same on every run.
#include "package.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace content_gen {

namespace {

using Json = nlohmann::ordered_json;

double rounded_number(double v) {
    const double r = std::round(v * 1e5) / 1e5;
    return r == 0.0 ? 0.0 : r;  // no "-0.0" in the text
}

Json point(V2 p) { return Json::array({rounded_number(p.x), rounded_number(p.y)}); }

Json points(const std::vector<V2>& ps) {
    Json out = Json::array();
    for (const V2& p : ps) out.push_back(point(p));
    return out;
}

Json indices(const std::vector<std::uint32_t>& is) {
    Json out = Json::array();
    for (std::uint32_t i : is) out.push_back(i);
    return out;
}

std::string component_id(const Asset& a, const std::string& name) { return a.key + "_" + name; }

// The component's origin in the asset frame, through its parents (what the exporter records).
V2 component_origin(const Asset& a, const Component& c, int depth = 0) {
    if (c.parent.empty() || depth > 32) return c.position;
    const auto it = std::find_if(a.components.begin(), a.components.end(),
                                 [&](const Component& p) { return p.name == c.parent; });
    if (it == a.components.end()) return c.position;
    const V2 base = component_origin(a, *it, depth + 1);
    const double cs = std::cos(it->rotation);
    const double sn = std::sin(it->rotation);
    const V2 s{c.position.x * it->scale.x, c.position.y * it->scale.y};
    return {base.x + cs * s.x - sn * s.y, base.y + sn * s.x + cs * s.y};
}

Json corners(const Component& c) {
    std::vector<V2> all = c.shape.fill.vertices;
    for (const Outline& o : c.shape.outlines) all.insert(all.end(), o.points.begin(), o.points.end());
    Json out = Json::array();
    if (all.empty()) return out;
    V2 lo = all.front();
    V2 hi = all.front();
    for (const V2& p : all) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    const V2 box[] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i)
        out.push_back({{"point_id", "p" + std::to_string(i)}, {"position", point(box[i])}});
    return out;
}

Json component_json(const Asset& a, const Component& c) {
    Json j;
    j["component_id"] = component_id(a, c.name);
    j["name"] = c.name;
    j["kind"] = c.ref_key.empty() ? "shape" : "asset_reference";
    if (!c.parent.empty()) j["parent_component_id"] = component_id(a, c.parent);
    j["z_index"] = c.z;
    j["component_pivot"] = point(component_origin(a, c));
    j["local_transform"] = {{"position", point(c.position)},
                            {"rotation_radians", rounded_number(c.rotation)},
                            {"scale", point(c.scale)}};
    j["projection_depth_meters"] = rounded_number(c.depth);
    if (!c.ref_key.empty()) {
        j["source_asset_key"] = c.ref_key;
        j["source_asset_id"] = c.ref_id;
        return j;
    }
    j["projection_depth_corners"] = corners(c);
    const Mesh& fill = c.shape.fill;
    if (!fill.indices.empty()) {
        if (c.eye_region) {
            j["closed_region_mesh"] = {{"role", "closed_contour_region"},
                                       {"vertices", points(fill.vertices)},
                                       {"indices", indices(fill.indices)}};
        } else {
            j["mesh"] = {{"vertices", points(fill.vertices)}, {"indices", indices(fill.indices)}};
        }
    }
    const bool drawn = c.outline && !c.shape.outlines.empty();
    const Mesh band = drawn ? stroke_band(c.shape.outlines, c.stroke) : Mesh{};
    Json runs = Json::array();
    if (drawn) {
        for (std::size_t i = 0; i < c.shape.outlines.size(); ++i) {
            runs.push_back({{"closed", c.shape.outlines[i].closed}, {"run_id", "r" + std::to_string(i)}});
        }
    }
    j["contour_stroke_mesh"] = {{"has_outline", drawn},
                                {"stroke_width_meters", rounded_number(c.stroke)},
                                {"alignment", "center"},
                                {"vertices", points(band.vertices)},
                                {"indices", indices(band.indices)},
                                {"runs", runs}};
    return j;
}

}  // namespace

Component& Asset::add(std::string name, int z, Shape shape, V2 position, std::string parent) {
    Component c;
    c.name = std::move(name);
    c.z = z;
    c.shape = std::move(shape);
    c.position = position;
    c.parent = std::move(parent);
    components.push_back(std::move(c));
    return components.back();
}

Component& Asset::eye(std::string name, int z, double rx, double ry, V2 position, std::string parent) {
    const Poly loop = ellipse(rx, ry, 16);
    Component& c = add(std::move(name), z, {fan(loop), {{loop, true}}}, position, std::move(parent));
    c.eye_region = true;
    c.stroke = 0.01;
    return c;
}

Component& Asset::reference(std::string name, int z, std::string ref_key, std::string ref_id, V2 position,
                            double scale, std::string parent) {
    Component& c = add(std::move(name), z, {}, position, std::move(parent));
    c.ref_key = std::move(ref_key);
    c.ref_id = std::move(ref_id);
    c.scale = {scale, scale};
    return c;
}

Component& Asset::get(const std::string& name) {
    for (Component& c : components) {
        if (c.name == name) return c;
    }
    throw std::logic_error(key + " has no component " + name);
}

void Asset::hurt(const std::string& component) {
    regions.push_back({"hurt_" + component, "hurt", component, false, {}});
}

void Asset::collision(const std::string& component, const Poly& outline) {
    regions.push_back({"collision_" + component, "collision", component, true, fan(outline)});
}

void Asset::frame(std::string role, V2 position, double rotation) {
    frames.push_back({std::move(role), position, rotation});
}

std::string package_json(const Asset& a) {
    Json j;
    j["schema_version"] = 24;
    j["asset_id"] = a.id;
    j["asset_key"] = a.key;
    j["asset_type"] = a.type;
    j["asset_category"] = "single";
    j["display_name"] = a.display_name;
    j["asset_pivot"] = point({});
    j["presentation"] = {{"authored_facing", a.facing}};
    j["coordinate_system"] = {{"x", "right"}, {"y", "up"}, {"units", "meters"}};
    j["z_order"] = {{"rule", "ascending z_index, list order among equals"}};
    Json components = Json::array();
    for (const Component& c : a.components) components.push_back(component_json(a, c));
    j["components"] = std::move(components);
    Json frames = Json::array();
    for (const Frame& f : a.frames) {
        frames.push_back(
            {{"frame_id", a.key + "_" + f.role},
             {"role", f.role},
             {"asset_transform",
              {{"position", point(f.position)}, {"rotation_radians", rounded_number(f.rotation)}}}});
    }
    j["attachment_frames"] = std::move(frames);
    Json regions = Json::array();
    for (const Region& r : a.regions) {
        Json region = {{"region_id", a.key + "_" + r.name},
                       {"name", r.name},
                       {"role", r.role},
                       {"geometry_source", r.authored ? "authored" : "component"},
                       {"source_component_id", component_id(a, r.component)}};
        if (r.authored) {
            region["vertices"] = points(r.mesh.vertices);
            region["indices"] = indices(r.mesh.indices);
        }
        regions.push_back(std::move(region));
    }
    j["regions"] = std::move(regions);
    return j.dump(1) + "\n";
}

}  // namespace content_gen
