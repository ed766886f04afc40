// A small package fixture builder: sound manifests built in code, which each test then breaks in one place.
#pragma once

#include <string>
#include <utility>

#include "zandrel_content/manifest.hpp"

namespace fixture {

using namespace zandrel_content::manifest;

// A unit square of two triangles.
inline RuntimeMesh unit_square() { return RuntimeMesh{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3}}; }

// The name falls back to the id, so a test passes a name just where the two must differ, as in the
// duplicate-name cases of the manifest tests.
inline RuntimeComponent component(const std::string& id, const std::string& name = "") {
    RuntimeComponent c;
    c.component_id = id;
    c.name = name.empty() ? id : name;
    // Engages the optional with an empty list. An empty list passes validation, while a reset
    // optional on a component that is no reference is reported as missing corner points.
    c.projection_depth_corners.emplace();
    c.mesh = unit_square();
    return c;
}

// Does not check that the parent exists; the caller has to add a component with that id, or leave
// it out to provoke the failure.
inline RuntimeComponent child(const std::string& id, std::string parent) {
    RuntimeComponent c = component(id);
    c.parent_component_id = std::move(parent);
    return c;
}

// The id doubles as the name, and the geometry lists stay empty because a "component" region takes
// its triangles from the source component.
inline RuntimeRegion region(const std::string& id, std::string role, std::string source_component) {
    return RuntimeRegion{id, id, std::move(role), "component", std::move(source_component), {}, {}};
}

// Stores vertices and indices unchecked, so tests can hand in out-of-range indices. The default
// source is the component that manifest() creates.
inline RuntimeRegion authored_region(const std::string& id, std::string role, std::vector<Point> vertices,
                                     std::vector<std::uint32_t> indices,
                                     std::string source_component = "body") {
    return RuntimeRegion{id,
                         id,
                         std::move(role),
                         "authored",
                         std::move(source_component),
                         std::move(vertices),
                         std::move(indices)};
}

// The frame id is derived from the role, so two frames of one role share their id too, unless the
// test changes one.
inline RuntimeAttachmentFrame frame(const std::string& role, Point position) {
    return RuntimeAttachmentFrame{"frame_" + role, role, RuntimeFrameTransform{position, 0.0f}};
}

// One filled component "body", no regions, no frames: passes every check.
inline RuntimeManifest manifest(std::string key, std::string type = "props") {
    RuntimeManifest m;
    m.schema_version = 24;
    // Must come before the next line, which moves the key away.
    m.asset_id = "asset_" + key;
    m.asset_key = std::move(key);
    m.asset_type = std::move(type);
    m.components.push_back(component("body"));
    return m;
}

}  // namespace fixture
