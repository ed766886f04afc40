// One authored asset as the generator builds it (components, frames, regions) and its package text.
#pragma once

#include <string>
#include <vector>

#include "shapes.hpp"

namespace content_gen {

struct Component {
    std::string name;
    std::string parent;  // name of the parent component; empty: hangs from the asset
    int z = 0;
    V2 position;
    double rotation = 0.0;
    V2 scale{1.0, 1.0};
    Shape shape;
    bool eye_region = false;  // the fill is the closed region of an eye, not a fill mesh
    bool outline = true;      // false: the band is left empty and the outline disabled
    double stroke = 0.012;
    double depth = 0.1;
    std::string ref_key;  // asset reference: draws the components of another asset
    std::string ref_id;
};

struct Frame {
    std::string role;
    V2 position;
    double rotation = 0.0;
};

struct Region {
    std::string name;
    std::string role;
    std::string component;  // name of the component it belongs to
    bool authored = false;  // own triangles in the asset frame instead of the component's fill
    Mesh mesh;
};

struct Asset {
    std::string key;
    std::string type;
    std::string id;
    std::string display_name;
    std::string facing = "neutral";
    std::vector<Component> components;
    std::vector<Frame> frames;
    std::vector<Region> regions;

    Component& add(std::string name, int z, Shape shape, V2 position = {}, std::string parent = {});
    // An eye: a closed region filled from its centre with a closed outline, no fill of its own.
    Component& eye(std::string name, int z, double rx, double ry, V2 position, std::string parent);
    Component& reference(std::string name, int z, std::string ref_key, std::string ref_id, V2 position,
                         double scale, std::string parent);
    Component& get(const std::string& name);
    void hurt(const std::string& component);
    void collision(const std::string& component, const Poly& outline);
    void frame(std::string role, V2 position, double rotation = 0.0);
};

// The package text: schema 24, category "single", pivot at the origin, keys in a fixed order.
std::string package_json(const Asset& asset);

}  // namespace content_gen
