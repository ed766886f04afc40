// content_preview <output dir> [content dir]: draws every asset package onto one contact sheet per asset
// type (<type>.png), in the game's component colours with blue outlines and dark pupils, so the art can
// be looked at without the renderer. Reads the content built into the program unless a directory with
// world_catalog.json and packages/<type>/<key>.json is given; either is checked as the client checks it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/debug_text.hpp"
#include "engine/core/file.hpp"
#include "raster.hpp"
#include "zandrel_client/tessary/component_transform.hpp"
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
using manifest::ContentError;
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
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 20.0f;
        pupil.points.push_back(centre + Point{std::cos(a), std::sin(a)} * r);
        pupil.indices.insert(pupil.indices.end(), {0u, 1u + i, 1u + (i + 1) % 20});
    }
    items.push_back(std::move(pupil));
}

// Everything one package draws, placed by `outer` (identity, or the hammer in the Hammerer's hand).
void collect(std::vector<Item>& items, const RuntimeManifest& m, const Affine2& outer, float base_depth) {
    // The game's draw numbers; a component without a fill has none and takes the unshaded colour.
    const auto numbers = zandrel_client::tessary::component_numbers(m.components);
    for (std::size_t i = 0; i < m.components.size(); ++i) {
        const RuntimeComponent& c = m.components[i];
        auto world = derived::component_world_transform(c, m.components);
        if (!world) continue;
        const Affine2 t = outer.then_inner(*world);
        const float depth = base_depth + 0.01f * static_cast<float>(c.z_index);
        const auto number = numbers.find(c.component_id);
        const Rgba fill =
            rgba(colors::component_rgb(m.asset_key, number != numbers.end() ? number->second : 0));
        if (c.mesh) items.push_back({depth, placed(t, c.mesh->vertices), c.mesh->indices, fill});
        if (c.closed_region_mesh) add_eye_pupil(items, m.asset_key, t, depth + 0.002f, *c.closed_region_mesh);
        if (c.contour_stroke_mesh && c.contour_stroke_mesh->has_outline) {
            items.push_back({depth + 0.003f, placed(t, c.contour_stroke_mesh->vertices),
                             c.contour_stroke_mesh->indices, kOutline});
        }
        // An asset reference draws the referenced asset's components (copied in by loading) in its own
        // colour.
        if (c.is_unresolved_reference()) {
            for (const RuntimeComponent& s : c.source_components) {
                auto inner = derived::component_world_transform(s, c.source_components);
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
    collect(items, p.manifest, Affine2{}, 0.0f);
    if (p.manifest.asset_key == "hammerer" || p.manifest.asset_key == "hammera") {
        const auto hammer = by_key.find("hammer");
        if (hammer != by_key.end()) {
            collect(items, hammer->second->manifest, hammer_in_hand(p.manifest, hammer->second->manifest),
                    -1.0f);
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

// Sheets are held as float samples (supersampled), about 100 bytes a pixel: this keeps one sheet below
// half a gigabyte, with room for several times the assets of the built-in catalog.
constexpr long long kMaxSheetPixels = 4'000'000;

engine::Result<void, std::string> write_sheet(const std::string& type,
                                              const std::vector<const Package*>& packages,
                                              const std::map<std::string, const Package*>& by_key,
                                              const std::filesystem::path& out) {
    const bool characters = type == "character";
    const long long count = static_cast<long long>(packages.size());
    const long long columns = characters ? 5 : std::min(5LL, count);
    const long long rows = (count + columns - 1) / columns;
    const Px cell = characters ? Px{260.0f, 360.0f} : Px{240.0f, 240.0f};
    const long long width = static_cast<long long>(cell.x) * columns;
    const long long height = static_cast<long long>(cell.y) * rows;
    if (width * height > kMaxSheetPixels)
        return engine::Err(
            fmt::format("the {} sheet would hold {} assets ({} x {} pixels); at most {} pixels fit",
                        engine::debug_escaped(type), count, width, height, kMaxSheetPixels));
    Canvas canvas(static_cast<int>(width), static_cast<int>(height), kBackground);
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const auto column = static_cast<float>(static_cast<long long>(i) % columns);
        const auto row = static_cast<float>(static_cast<long long>(i) / columns);
        const Px origin{cell.x * column, cell.y * row};
        canvas.rect(origin, {cell.x, 1.0f}, {200, 195, 185, 255});
        canvas.rect(origin, {1.0f, cell.y}, {200, 195, 185, 255});
        draw_cell(canvas, *packages[i], by_key, origin, cell, characters ? 220.0f : 0.0f);
    }
    const std::filesystem::path file = out / (type + ".png");
    if (!canvas.write_png(file.string()))
        return engine::Err(fmt::format("cannot write {}", engine::debug_escaped(file.native())));
    std::printf("%s: %zu assets\n", file.c_str(), packages.size());
    return {};
}

// One path component that stays where it is put: catalog texts become file names only through this.
bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Package texts by asset type and key, from the table built into the program or a content directory.
using PackageSource =
    std::function<engine::Result<std::string, std::string>(std::string_view type, std::string_view key)>;

// Loads the catalog with every check the client runs and returns each asset to draw. Symbols, which
// the client keeps only as targets of references, get the same structural checks as every other asset.
engine::Result<std::vector<Package>, std::string> load_checked(std::string_view catalog,
                                                               const PackageSource& source) {
    std::vector<std::pair<std::string, std::string>> symbols;
    const manifest::PackageLoader loader =
        [&](std::string_view type, std::string_view key) -> engine::Result<std::string, ContentError> {
        auto text = source(type, key);
        if (!text) return engine::Err(ContentError(std::move(text).error()));
        if (type == "symbols") symbols.emplace_back(std::string(key), *text);
        return std::move(text).value();
    };
    auto content = manifest::RuntimeContent::load(catalog, loader);
    if (!content) return engine::Err(content.error().debug());

    std::vector<Package> packages;
    for (const auto& [id, m] : content->character_manifests)
        packages.push_back({"character", m.asset_key, m});
    const std::pair<const char*, const manifest::ManifestsByKey*> filed[] = {
        {"props", &content->prop_manifests},
        {"items", &content->item_manifests},
        {"terrain", &content->terrain_manifests},
        {"weapons", &content->weapon_manifests}};
    for (const auto& [type, manifests] : filed)
        for (const auto& [key, m] : *manifests) packages.push_back({type, key, m});
    packages.push_back({"weapons", content->hammer.asset_key, content->hammer});
    for (auto& [key, text] : symbols) {
        auto m = manifest::read_manifest(text);
        if (!m) return engine::Err(ContentError(fmt::format("cannot parse {}: {}", key, m.error())).debug());
        if (auto valid = manifest::validate_asset_contents(*m); !valid)
            return engine::Err(valid.error().debug());
        packages.push_back({"symbols", key, std::move(m).value()});
    }
    return packages;
}

engine::Result<std::vector<Package>, std::string> load_embedded() {
    return load_checked(
        manifest::embedded_world_catalog(),
        [](std::string_view type, std::string_view key) -> engine::Result<std::string, std::string> {
            for (const auto& e : manifest::embedded_packages())
                if (e.asset_type == type && e.asset_key == key) return std::string(e.json);
            return engine::Err(fmt::format("missing embedded {} asset {}", type, key));
        });
}

engine::Result<std::vector<Package>, std::string> load_directory(const std::filesystem::path& dir) {
    auto catalog = engine::read_file(dir / "world_catalog.json");
    if (!catalog) return engine::Err(catalog.error().to_string());
    return load_checked(
        *catalog,
        [&](std::string_view type, std::string_view key) -> engine::Result<std::string, std::string> {
            if (!plain_file_name(type) || !plain_file_name(key))
                return engine::Err(fmt::format("catalog row {} of type {} names no plain file",
                                               engine::debug_quoted(key), engine::debug_quoted(type)));
            const auto path = dir / "packages" / type / (std::string(key) + ".json");
            auto text = engine::read_file(path);
            if (!text) return engine::Err(text.error().to_string());
            return std::move(text).value();
        });
}

engine::Result<void, std::string> run(int argc, char** argv) {
    if (argc < 2 || argc > 3)
        return engine::Err(std::string("usage: content_preview <output dir> [content dir]"));
    const std::filesystem::path out = argv[1];
    auto packages = argc == 3 ? load_directory(argv[2]) : load_embedded();
    if (!packages) return engine::Err(std::move(packages).error());

    std::map<std::string, const Package*> by_key;
    std::map<std::string, std::vector<const Package*>> by_type;
    for (const Package& p : *packages) {
        by_key[p.key] = &p;
        by_type[p.type].push_back(&p);
    }
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error)
        return engine::Err(fmt::format("cannot create {}: {} (os error {})",
                                       engine::debug_escaped(out.native()), error.message(), error.value()));
    for (auto& [type, list] : by_type) {
        // Asset types come from the client's fixed list; checked again because they name files.
        if (!plain_file_name(type))
            return engine::Err(fmt::format("asset type {} names no plain file", engine::debug_quoted(type)));
        std::sort(list.begin(), list.end(),
                  [](const Package* a, const Package* b) { return a->key < b->key; });
        if (auto written = write_sheet(type, list, by_key, out); !written) return written;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (auto done = run(argc, argv); !done) {
            std::fprintf(stderr, "Error: %s\n", done.error().c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        // Only allocation can throw here; it still ends as one line.
        std::fprintf(stderr, "Error: %s\n", error.what());
        return 1;
    }
    return 0;
}
