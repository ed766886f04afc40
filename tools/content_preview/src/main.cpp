// content_preview <output dir> [content dir]: draws every asset package onto one contact sheet per asset
// type (<type>.png), in the game's component colours with blue outlines and dark pupils, so the art can
// be looked at without the renderer. Reads the content built into the program unless a directory with
// world_catalog.json and packages/<type>/<key>.json is given.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "raster.hpp"
#include "zandrel_content/colors.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/package.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace {

using namespace zandrel_content;
using content_preview::Canvas;
using content_preview::Px;
using content_preview::Rgba;
using derived::Affine2;
using manifest::Point;
using manifest::RuntimeComponent;
using manifest::RuntimeManifest;

constexpr Rgba kOutline{41, 128, 230, 255};  // the game's contour blue
constexpr Rgba kPupil{3, 2, 3, 255};
constexpr Rgba kBackground{236, 232, 224, 255};
constexpr float kPupilAreaRatio = 0.26f;  // the tuning document's share of an eye covered by its pupil

struct Package {
    std::string type;
    std::string key;
    RuntimeManifest manifest;
};

// One triangle list to draw, already in asset space, at a depth like the game's component layers.
struct Item {
    float depth = 0.0f;
    std::vector<Point> points;
    std::vector<std::uint32_t> indices;
    Rgba colour;
};

Rgba rgba(colors::Rgb c) { return {c.r, c.g, c.b, 255}; }

// Draw numbers: position among the components with a fill, sorted stably by layer; 0 without a fill.
std::vector<std::size_t> component_numbers(const std::vector<RuntimeComponent>& components) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i].mesh) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return components[a].z_index < components[b].z_index;
    });
    std::vector<std::size_t> numbers(components.size(), 0);
    for (std::size_t n = 0; n < order.size(); ++n) numbers[order[n]] = n;
    return numbers;
}

std::vector<Point> placed(const Affine2& t, const std::vector<Point>& points) {
    std::vector<Point> out;
    for (const Point& p : points) out.push_back(t.apply(p));
    return out;
}

void add_eye_pupil(std::vector<Item>& items, const std::string& key, const Affine2& t, float depth,
                   const manifest::RuntimeRegionMesh& region) {
    const std::vector<Point> pts = placed(t, region.vertices);
    float area = 0.0f;
    Point centre{0.0f, 0.0f};
    for (std::size_t i = 0; i + 2 < region.indices.size(); i += 3) {
        const Point a = pts[region.indices[i]], b = pts[region.indices[i + 1]],
                    c = pts[region.indices[i + 2]];
        const float tri = std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
        area += tri;
        centre += (a + b + c) * (tri / 3.0f);
    }
    if (area <= 0.0f) return;
    centre /= area;
    const float ratio = key == "mage" ? kPupilAreaRatio * 0.81f : kPupilAreaRatio;
    const float r = std::sqrt(ratio * area / std::numbers::pi_v<float>);
    Item pupil{depth, {centre}, {}, kPupil};
    for (int i = 0; i < 20; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * i / 20.0f;
        pupil.points.push_back(centre + Point{std::cos(a), std::sin(a)} * r);
        pupil.indices.insert(pupil.indices.end(), {0u, 1u + i, 1u + (i + 1) % 20});
    }
    items.push_back(std::move(pupil));
}

// Everything one package draws, placed by `outer` (identity, or the hammer in the Hammerer's hand).
void collect(std::vector<Item>& items, const RuntimeManifest& m, const Affine2& outer, float base_depth,
             const std::map<std::string, const Package*>& by_key) {
    const auto numbers = component_numbers(m.components);
    for (std::size_t i = 0; i < m.components.size(); ++i) {
        const RuntimeComponent& c = m.components[i];
        auto world = derived::component_world_transform(c, m.components);
        if (!world) continue;
        const Affine2 t = outer.then_inner(*world);
        const float depth = base_depth + 0.01f * static_cast<float>(c.z_index);
        const Rgba fill = rgba(colors::component_rgb(m.asset_key, numbers[i]));
        if (c.mesh) items.push_back({depth, placed(t, c.mesh->vertices), c.mesh->indices, fill});
        if (c.closed_region_mesh) add_eye_pupil(items, m.asset_key, t, depth + 0.002f, *c.closed_region_mesh);
        if (c.contour_stroke_mesh && c.contour_stroke_mesh->has_outline) {
            items.push_back({depth + 0.003f, placed(t, c.contour_stroke_mesh->vertices),
                             c.contour_stroke_mesh->indices, kOutline});
        }
        // An asset reference draws the referenced asset's components in its own colour.
        if (c.is_unresolved_reference()) {
            const auto it = by_key.find(*c.source_asset_key);
            if (it == by_key.end()) continue;
            for (const RuntimeComponent& s : it->second->manifest.components) {
                auto inner = derived::component_world_transform(s, it->second->manifest.components);
                if (!inner) continue;
                const Affine2 ts = t.then_inner(*inner);
                const float d = depth + 0.01f * static_cast<float>(s.z_index);
                if (s.mesh) items.push_back({d, placed(ts, s.mesh->vertices), s.mesh->indices, fill});
                if (s.contour_stroke_mesh && s.contour_stroke_mesh->has_outline) {
                    items.push_back({d + 0.001f, placed(ts, s.contour_stroke_mesh->vertices),
                                     s.contour_stroke_mesh->indices, kOutline});
                }
            }
        }
    }
}

// The hammer held at the socket by its primary grip: the inverse of the grip frame, then the socket.
Affine2 hammer_in_hand(const RuntimeManifest& character, const RuntimeManifest& hammer) {
    auto socket = manifest::attachment_frame(character, "weapon_socket_primary");
    auto grip = manifest::attachment_frame(hammer, "grip_primary");
    if (!socket || !grip) return {};
    const auto& g = (*grip)->asset_transform;
    const auto& s = (*socket)->asset_transform;
    const float gc = std::cos(-g.rotation_radians), gs = std::sin(-g.rotation_radians);
    Affine2 undo_grip{{gc, gs}, {-gs, gc}, {0.0f, 0.0f}};
    undo_grip.translation = -undo_grip.apply(g.position);
    const float sc = std::cos(s.rotation_radians), sn = std::sin(s.rotation_radians);
    const Affine2 at_socket{{sc, sn}, {-sn, sc}, s.position};
    return at_socket.then_inner(undo_grip);
}

struct Bounds {
    Point lo{1e9f, 1e9f};
    Point hi{-1e9f, -1e9f};
};

void draw_cell(Canvas& canvas, const Package& p, const std::map<std::string, const Package*>& by_key,
               Px origin, Px size, float fixed_scale) {
    std::vector<Item> items;
    collect(items, p.manifest, Affine2{}, 0.0f, by_key);
    if (p.manifest.asset_key == "hammerer" || p.manifest.asset_key == "hammera") {
        const auto hammer = by_key.find("hammer");
        if (hammer != by_key.end()) {
            collect(items, hammer->second->manifest, hammer_in_hand(p.manifest, hammer->second->manifest),
                    -1.0f, by_key);
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.depth < b.depth; });
    Bounds b;
    for (const Item& item : items) {
        for (const Point& q : item.points) {
            b.lo = {std::min(b.lo.x, q.x), std::min(b.lo.y, q.y)};
            b.hi = {std::max(b.hi.x, q.x), std::max(b.hi.y, q.y)};
        }
    }
    const float label_h = 18.0f;
    const Px area{size.x - 12.0f, size.y - label_h - 12.0f};
    float scale = fixed_scale;
    Point centre{(b.lo.x + b.hi.x) * 0.5f, 0.0f};
    float base_y = origin.y + label_h + 6.0f + area.y;  // y = 0 sits at the bottom of the cell
    if (scale <= 0.0f) {
        scale =
            std::min(area.x / std::max(b.hi.x - b.lo.x, 1e-3f), area.y / std::max(b.hi.y - b.lo.y, 1e-3f));
        base_y = origin.y + label_h + 6.0f + area.y * 0.5f + (b.lo.y + b.hi.y) * 0.5f * scale;
    } else {
        centre.x = 0.0f;
        base_y -= 0.1f * scale;
    }
    const auto to_px = [&](Point q) {
        return Px{origin.x + size.x * 0.5f + (q.x - centre.x) * scale, base_y - q.y * scale};
    };
    if (fixed_scale > 0.0f) {
        // Ground line and 1 m mark so heights compare across the sheet.
        canvas.line(to_px({-0.5f, 0.0f}), to_px({0.5f, 0.0f}), 1.0f, {150, 140, 130, 255});
        canvas.line(to_px({-0.55f, 1.0f}), to_px({-0.45f, 1.0f}), 1.0f, {150, 140, 130, 255});
    }
    // Collision regions first, as a faint red shadow under the drawing: what movement will collide with.
    for (const auto& region : p.manifest.regions) {
        if (region.role != "collision") continue;
        auto g = derived::region_geometry(p.manifest, region);
        if (!g) continue;
        for (std::size_t i = 0; i + 2 < g->indices.size(); i += 3) {
            canvas.triangle(to_px(g->vertices[g->indices[i]]), to_px(g->vertices[g->indices[i + 1]]),
                            to_px(g->vertices[g->indices[i + 2]]), {220, 40, 40, 70});
        }
    }
    for (const Item& item : items) {
        for (std::size_t i = 0; i + 2 < item.indices.size(); i += 3) {
            canvas.triangle(to_px(item.points[item.indices[i]]), to_px(item.points[item.indices[i + 1]]),
                            to_px(item.points[item.indices[i + 2]]), item.colour);
        }
    }
    canvas.text({origin.x + 6.0f, origin.y + 4.0f}, p.key, 2.0f, {40, 40, 40, 255});
}

bool write_sheet(const std::string& type, const std::vector<const Package*>& packages,
                 const std::map<std::string, const Package*>& by_key, const std::filesystem::path& out) {
    const bool characters = type == "character";
    const int columns = characters ? 5 : std::min<int>(5, static_cast<int>(packages.size()));
    const int rows = (static_cast<int>(packages.size()) + columns - 1) / columns;
    const Px cell = characters ? Px{260.0f, 360.0f} : Px{240.0f, 240.0f};
    Canvas canvas(static_cast<int>(cell.x) * columns, static_cast<int>(cell.y) * rows, kBackground);
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const Px origin{cell.x * static_cast<float>(i % columns), cell.y * static_cast<float>(i / columns)};
        canvas.rect(origin, {cell.x, 1.0f}, {200, 195, 185, 255});
        canvas.rect(origin, {1.0f, cell.y}, {200, 195, 185, 255});
        draw_cell(canvas, *packages[i], by_key, origin, cell, characters ? 220.0f : 0.0f);
    }
    return canvas.write_png((out / (type + ".png")).string());
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: content_preview <output dir> [content dir]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);

    std::vector<Package> packages;
    if (argc == 3) {
        const std::filesystem::path dir = argv[2];
        auto catalog = manifest::read_catalog(read_text(dir / "world_catalog.json"));
        if (!catalog) {
            std::fprintf(stderr, "cannot read the world catalog: %s\n", catalog.error().c_str());
            return 1;
        }
        for (const auto& row : catalog->assets) {
            packages.push_back({row.asset_type, row.asset_key, {}});
        }
    } else {
        for (const auto& entry : manifest::embedded_packages()) {
            packages.push_back({std::string(entry.asset_type), std::string(entry.asset_key), {}});
        }
    }
    for (Package& p : packages) {
        const std::string text =
            argc == 3 ? read_text(std::filesystem::path(argv[2]) / "packages" / p.type / (p.key + ".json"))
                      : [&] {
                            for (const auto& e : manifest::embedded_packages()) {
                                if (e.asset_type == p.type && e.asset_key == p.key)
                                    return std::string(e.json);
                            }
                            return std::string();
                        }();
        auto m = manifest::read_manifest(text);
        if (!m) {
            std::fprintf(stderr, "cannot read %s: %s\n", p.key.c_str(), m.error().c_str());
            return 1;
        }
        p.manifest = std::move(*m);
    }

    std::map<std::string, const Package*> by_key;
    std::map<std::string, std::vector<const Package*>> by_type;
    for (const Package& p : packages) {
        by_key[p.key] = &p;
        by_type[p.type].push_back(&p);
    }
    for (auto& [type, list] : by_type) {
        std::sort(list.begin(), list.end(),
                  [](const Package* a, const Package* b) { return a->key < b->key; });
        if (!write_sheet(type, list, by_key, out)) {
            std::fprintf(stderr, "cannot write %s\n", (out / (type + ".png")).c_str());
            return 1;
        }
        std::printf("%s: %zu assets\n", (out / (type + ".png")).c_str(), list.size());
    }
    return 0;
}
