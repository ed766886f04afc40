// Contract tests of the embedded world catalog and of every package's structure, symbols included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "embedded.hpp"
#include "zandrel_content/colors.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/manifest.hpp"

namespace {

using zandrel_content::manifest::Point;

TEST(EmbeddedCatalog, RowsIdentitiesAndTheRetiredAsset) {
    const auto& doc = contract::catalog_document();
    ASSERT_EQ(doc.at("schema_version"), 4);
    EXPECT_TRUE(doc.at("world_key").is_string());
    EXPECT_TRUE(doc.at("world_name").is_string());
    const auto& rows = doc.at("assets");
    ASSERT_EQ(rows.size(), 62u);

    std::set<std::string> keys, ids;
    std::map<std::string, int> per_type;
    std::string previous;
    for (const auto& row : rows) {
        const std::string key = row.at("asset_key");
        const std::string id = row.at("asset_id");
        EXPECT_LT(previous, key) << "rows are sorted by key and unique";
        previous = key;
        keys.insert(key);
        EXPECT_TRUE(ids.insert(id).second) << id << " is used twice";
        EXPECT_EQ(id.rfind("asset_", 0), 0u) << id;
        EXPECT_EQ(row.at("asset_category"), "single") << key;
        EXPECT_EQ(row.at("runtime_package"), "TessaryRuntimeExports/" + key + "/manifest.json");
        EXPECT_TRUE(row.at("previous_keys").is_array()) << key;
        EXPECT_FALSE(row.at("display_name").get<std::string>().empty()) << key;
        ++per_type[row.at("asset_type")];
        if (key == "orb") {
            EXPECT_EQ(id, "asset_7");
        }
        if (key == "heart") {
            EXPECT_EQ(id, "asset_8");
        }
    }
    EXPECT_FALSE(ids.contains("asset_46")) << "a retired identity is never reused";
    const std::map<std::string, int> expected{{"character", 20}, {"props", 10},   {"items", 7},
                                              {"terrain", 10},   {"weapons", 10}, {"symbols", 5}};
    EXPECT_EQ(per_type, expected);

    const auto& retired = doc.at("retired_assets");
    ASSERT_EQ(retired.size(), 1u);
    EXPECT_EQ(retired[0].at("asset_id"), "asset_46");
    EXPECT_EQ(retired[0].at("last_asset_key"), "cobblestone");
}

TEST(EmbeddedPackages, EveryPackageReadsValidatesAndCarriesItsRowsIdentity) {
    std::map<std::string, std::string> row_ids;
    for (const auto& row : contract::catalog_document().at("assets"))
        row_ids[row.at("asset_key")] = row.at("asset_id");

    const auto& packages = contract::packages();
    ASSERT_EQ(packages.size(), 62u);
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const auto& p = packages[i];
        const auto& m = p.manifest;
        SCOPED_TRACE(p.key);
        if (i > 0) {
            EXPECT_LT(std::tie(packages[i - 1].type, packages[i - 1].key), std::tie(p.type, p.key));
        }
        EXPECT_EQ(m.schema_version, 24u);
        EXPECT_EQ(m.asset_key, p.key);
        EXPECT_EQ(m.asset_type, p.type);
        EXPECT_EQ(m.asset_id, row_ids[p.key]);
        auto valid = zandrel_content::manifest::validate_asset_contents(m);
        EXPECT_TRUE(valid) << valid.error().text();
        // Hit shapes leave the pivot out while the drawing applies it: any pivot would shift them apart.
        EXPECT_EQ(m.asset_pivot, Point(0.0f, 0.0f));
        for (const auto& c : m.components) {
            EXPECT_FALSE(c.local_pivot.has_value()) << c.name;
            auto placed = zandrel_content::derived::component_world_transform(c, m.components);
            EXPECT_TRUE(placed) << c.name << ": " << placed.error();
        }
    }
}

// The drawing and the eye code read outlines as quads [q0, q1, q2, q2, q1, q5] whose centre line runs
// on from quad to quad; each break starts the next run, and a closed run ends where it began.
TEST(EmbeddedPackages, OutlinesAreQuadRibbonsThatFollowTheirRuns) {
    const auto mid = [](const std::vector<Point>& v, std::uint32_t a, std::uint32_t b) {
        return (v[a] + v[b]) * 0.5f;
    };
    const auto near = [](Point a, Point b) {
        return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
    };
    for (const auto& p : contract::packages()) {
        for (const auto& c : p.manifest.components) {
            if (!c.contour_stroke_mesh) continue;
            const auto& s = *c.contour_stroke_mesh;
            SCOPED_TRACE(p.key + " " + c.name);
            EXPECT_GT(s.stroke_width_meters, 0.0f);
            if (!s.has_outline) {
                EXPECT_TRUE(s.vertices.empty() && s.indices.empty());
                continue;
            }
            ASSERT_EQ(s.indices.size() % 6, 0u);
            std::vector<std::pair<Point, Point>> chains;  // start and end of each continuous run
            for (std::size_t q = 0; q < s.indices.size(); q += 6) {
                const auto* k = &s.indices[q];
                ASSERT_TRUE(k[2] == k[3] && k[1] == k[4]) << "quad " << q / 6 << " is not a ribbon quad";
                const Point start = mid(s.vertices, k[0], k[1]);
                const Point end = mid(s.vertices, k[2], k[5]);
                if (chains.empty() || !near(chains.back().second, start)) {
                    chains.push_back({start, end});
                } else {
                    chains.back().second = end;
                }
            }
            ASSERT_EQ(chains.size(), s.runs.size());
            for (std::size_t r = 0; r < chains.size(); ++r) {
                EXPECT_EQ(near(chains[r].first, chains[r].second), s.runs[r].closed) << "run " << r;
            }
        }
    }
}

}  // namespace

namespace {

// A fill drawn inside one closed outline must cover it once: overlapping or missing triangles (a
// triangulation fault) show up as a fill area that differs from the area the outline encloses.
TEST(EmbeddedPackages, FillsCoverTheirSingleOutlineExactlyOnce) {
    for (const auto& p : contract::packages()) {
        for (const auto& c : p.manifest.components) {
            if (!c.mesh || !c.contour_stroke_mesh || c.contour_stroke_mesh->runs.size() != 1 ||
                !c.contour_stroke_mesh->runs[0].closed) {
                continue;
            }
            SCOPED_TRACE(p.key + " " + c.name);
            const auto& v = c.mesh->vertices;
            double fill = 0.0;
            for (std::size_t i = 0; i + 2 < c.mesh->indices.size(); i += 3) {
                const Point a = v[c.mesh->indices[i]], b = v[c.mesh->indices[i + 1]],
                            d = v[c.mesh->indices[i + 2]];
                fill += std::abs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) * 0.5;
            }
            // The outline's centre line: the midpoints of each quad's start.
            const auto& s = *c.contour_stroke_mesh;
            std::vector<Point> loop;
            for (std::size_t q = 0; q < s.indices.size(); q += 6) {
                loop.push_back((s.vertices[s.indices[q]] + s.vertices[s.indices[q + 1]]) * 0.5f);
            }
            double enclosed = 0.0;
            for (std::size_t i = 0; i < loop.size(); ++i) {
                const Point a = loop[i], b = loop[(i + 1) % loop.size()];
                enclosed += (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y) * 0.5;
            }
            EXPECT_NEAR(fill, std::abs(enclosed), 0.01 * std::abs(enclosed) + 1e-6);
        }
    }
}

}  // namespace

namespace {

// The shade each filled component gets from the drawing code: its place among the filled components
// sorted stably by layer picks a step of the name colour's seven-step pattern.
std::map<std::string, std::size_t> draw_numbers(const zandrel_content::manifest::RuntimeManifest& m) {
    std::vector<const zandrel_content::manifest::RuntimeComponent*> filled;
    for (const auto& c : m.components) {
        if (c.mesh) filled.push_back(&c);
    }
    std::stable_sort(filled.begin(), filled.end(),
                     [](const auto* a, const auto* b) { return a->z_index < b->z_index; });
    std::map<std::string, std::size_t> numbers;
    for (std::size_t n = 0; n < filled.size(); ++n) numbers[filled[n]->name] = n;
    return numbers;
}

int brightness(zandrel_content::colors::Rgb c) { return c.r + c.g + c.b; }

// A face on a darkening step reads as a hole in the head; the halves of a mirrored pair in two
// shades read as two different things.
TEST(EmbeddedPackages, FacesAreNeverDarkenedAndMirroredHalvesShareOneShade) {
    using zandrel_content::colors::component_rgb;
    const std::string left = "_left";
    for (const auto& p : contract::packages()) {
        SCOPED_TRACE(p.key);
        const auto numbers = draw_numbers(p.manifest);
        if (p.type == "character" && numbers.contains("head")) {
            EXPECT_GE(brightness(component_rgb(p.key, numbers.at("head"))),
                      brightness(zandrel_content::colors::object_rgb(p.key)));
        }
        for (const auto& [name, number] : numbers) {
            if (name.size() <= left.size() || !name.ends_with(left)) continue;
            const auto right = numbers.find(name.substr(0, name.size() - left.size()) + "_right");
            if (right == numbers.end()) continue;
            EXPECT_TRUE(component_rgb(p.key, number) == component_rgb(p.key, right->second))
                << name << " and " << right->first;
        }
    }
}

}  // namespace
