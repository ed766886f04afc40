// Contract tests of the embedded content as the game uses it: loading, every derived catalog, hit
// points and masses, eye regions, the hammer and its wielders, and the props the arenas and maps need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "embedded.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_simulation/mass_catalog.hpp"

namespace {

using namespace zandrel_content;
using manifest::Point;
using manifest::RuntimeComponent;
using manifest::RuntimeContent;
using manifest::RuntimeManifest;

// Loads on the first call and hands the same object to the later ones, so references and pointers
// into it stay valid across tests. A failed load throws with the loader's own message, and the
// static stays unset, so the next call tries again.
const RuntimeContent& content() {
    static const RuntimeContent loaded = [] {
        auto c = RuntimeContent::load_embedded();
        if (!c) throw std::runtime_error(c.error().debug());
        return std::move(*c);
    }();
    return loaded;
}

using manifest::CharacterId;
// Dereferences the parsed id unchecked, so the key must be one that CharacterId accepts.
CharacterId id(const char* key) { return *CharacterId::from_text(key); }

// Returns the first component of that name, or nullptr. The pointer leads into the manifest, which
// must outlive it.
const RuntimeComponent* find(const RuntimeManifest& m, const std::string& name) {
    for (const auto& c : m.components) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Applies the component's world transform, worked out from the manifest's whole component list, to
// points given in the component's own frame. The transform is dereferenced unchecked, so it must
// resolve for the component passed in.
std::vector<Point> placed(const RuntimeManifest& m, const RuntimeComponent& c,
                          const std::vector<Point>& points) {
    const auto t = derived::component_world_transform(c, m.components);
    std::vector<Point> out;
    for (const Point& p : points) out.push_back(t->apply(p));
    return out;
}

TEST(EmbeddedContent, LoadsWithEveryDerivedCatalog) {
    const auto& c = content();
    // The counts are exact, so adding or removing a package means changing the number here as
    // well.
    EXPECT_EQ(c.character_manifests.size(), 20u);
    EXPECT_EQ(c.prop_manifests.size(), 10u);
    EXPECT_EQ(c.item_manifests.size(), 7u);
    EXPECT_EQ(c.terrain_manifests.size(), 10u);
    EXPECT_EQ(c.weapon_manifests.size(), 9u);

    auto hammer = derived::HammerCombatGeometry::from_content(c);
    EXPECT_TRUE(hammer) << hammer.error().debug();
    // ASSERT stands where the catalog is dereferenced further down; a failure there has to end the
    // test before the loop over the characters uses it. The hammer and the eyes are only checked
    // for success, so EXPECT lets the test go on.
    auto hurt = derived::CharacterHurtGeometryCatalog::from_content(c);
    ASSERT_TRUE(hurt) << hurt.error().debug();
    auto eyes = derived::MageEyeGeometry::from_content(c);
    EXPECT_TRUE(eyes) << eyes.error().debug();
    auto collision = derived::CharacterCollisionGeometryCatalog::from_content(c);
    ASSERT_TRUE(collision) << collision.error().debug();
    auto tree = derived::prop_collision_geometry(c, "tree");
    ASSERT_TRUE(tree) << tree.error().debug();
    EXPECT_FALSE(tree->empty()) << "the arenas need the tree to block movement";
    for (const auto& character : c.ids()) {
        EXPECT_NE(hurt->character(character), nullptr) << character.text() << " cannot be hit";
        EXPECT_NE(collision->character(character), nullptr) << character.text() << " collides with nothing";
    }

    // The bards' bellies instance the orb and the heart, which loading finds by their identities.
    for (const auto& [bard, symbol] : {std::pair{"barde", "orb"}, std::pair{"bardef", "heart"}}) {
        const RuntimeComponent* belly = find(*c.character(bard), "belly");
        ASSERT_NE(belly, nullptr) << bard;
        // An instance carries no triangles or stroke of its own, only the symbol's key and
        // components, and those must equal what the symbol's package holds.
        EXPECT_FALSE(belly->mesh || belly->contour_stroke_mesh) << bard;
        EXPECT_EQ(belly->source_asset_key, symbol);
        EXPECT_EQ(belly->source_components, contract::package(symbol).components) << bard;
    }
}

TEST(CharacterHealth, HammererIsTheReferenceAndTheOthersStayInBand) {
    auto design = zandrel_design::load_embedded();
    ASSERT_TRUE(design) << design.error().debug();
    auto health = derived::CharacterHealthCatalog::from_content(content(), design->health_geometry);
    ASSERT_TRUE(health) << health.error().debug();
    const std::set<std::string> by_rule{"archerm", "ashen", "bardef", "conjurer", "hammera", "rogua"};
    for (const auto& character : content().ids()) {
        // A missing value becomes -1, which fails each of the three branches below, so a character
        // absent from the catalog cannot slip through.
        const float hp = health->max_hp(character).value_or(-1.0f);
        if (character.text() == "hammerer") {
            // Compared exactly, unlike the others: the reference has a fixed value, while the rest
            // may lie anywhere from 70 to 210.
            EXPECT_EQ(hp, 140.0f);
        } else if (by_rule.contains(std::string(character.text()))) {
            EXPECT_EQ(hp, 1.0f) << character.text() << " has no health geometry and keeps 1 by rule";
        } else {
            EXPECT_GE(hp, 70.0f) << character.text();
            EXPECT_LE(hp, 210.0f) << character.text();
        }
    }
}

TEST(CharacterMass, EveryAssignmentMeasuresAndTheHammererOutweighsTheRogue) {
    auto design = zandrel_design::load_embedded();
    auto tuning = zandrel_design::load_zandrel_embedded();
    ASSERT_TRUE(design && tuning);
    auto mass = derived::CharacterMassGeometryCatalog::from_content(content(), design->mass_model);
    ASSERT_TRUE(mass) << mass.error().debug();
    const auto& f = tuning->mass;
    // Mass is the sum of area times factor over the density classes. With factors of 1 for light
    // and 3 for heavy, areas of 0.2 and 0.1 would weigh 0.2 + 0.3 = 0.5. The excluded class has no
    // term here.
    const auto weigh = [&](const derived::DensityAreas& a) {
        return a.weightless * f.weightless_density_factor + a.very_light * f.very_light_density_factor +
               a.light * f.light_density_factor + a.medium * f.medium_density_factor +
               a.heavy * f.heavy_density_factor + a.very_heavy * f.very_heavy_density_factor;
    };
    // Compares the bodies alone; the hammer is weighed apart on the next line, so it cannot make
    // up for a body that is too light.
    EXPECT_GT(weigh(*mass->body(id("hammerer"))), weigh(*mass->body(id("rogue"))));
    EXPECT_GT(weigh(*mass->equipped_weapon(id("hammerer"))), 0.0f);
    // Components the model names as excluded may be contour-only; every other one it names must be filled.
    for (const auto& assignment : design->mass_model.characters) {
        const RuntimeManifest* m = content().character(assignment.asset_key);
        ASSERT_NE(m, nullptr) << assignment.asset_key;
        for (const auto& component : assignment.components) {
            const RuntimeComponent* c = find(*m, component.component_name);
            ASSERT_NE(c, nullptr) << assignment.asset_key << " lacks " << component.component_name;
            if (component.classification != zandrel_world_data::mass::ComponentMassClass::excluded) {
                EXPECT_TRUE(c->mesh) << assignment.asset_key << " " << component.component_name;
            }
        }
    }
}

// The rogue's pace is the top one and belongs to the rogue alone: every other character is heavier and
// so slower, none is held at the rogue's pace for being lighter still.
TEST(CharacterMass, TheRogueAloneReachesTheTopPace) {
    auto design = zandrel_design::load_embedded();
    auto tuning = zandrel_design::load_zandrel_embedded();
    ASSERT_TRUE(design && tuning);
    auto geometry = derived::CharacterMassGeometryCatalog::from_content(content(), design->mass_model);
    ASSERT_TRUE(geometry) << geometry.error().debug();
    auto masses = zandrel_simulation::CharacterMassCatalog::from_geometry(*tuning, *geometry);
    ASSERT_TRUE(masses) << masses.error().text();
    const float top = tuning->speed.subzandrel_rogue_tiles_per_second;
    const auto& rogue = masses->characters.at(id("rogue"));
    // Exact equality: the rogue has to get the tuning's top pace itself, not a value close to it.
    EXPECT_EQ(rogue.subzandrel_tiles_per_second, top);
    for (const auto& [character, mass] : masses->characters) {
        if (character == id("rogue")) continue;
        // Both comparisons are strict, so a tie in mass or in pace fails. Mass is checked beside
        // pace because a pace alone does not show whether a character earned it by weight or was
        // held at a limit.
        EXPECT_GT(mass.movement, rogue.movement) << character.text();
        EXPECT_LT(mass.subzandrel_tiles_per_second, top) << character.text();
    }
    for (const auto& character : masses->clamped_characters)
        EXPECT_EQ(masses->characters.at(character).subzandrel_tiles_per_second,
                  tuning->speed.subzandrel_hammerer_tiles_per_second)
            << character.text() << " is held at a pace, which may only be the hammerer's";
}

// The pupil rests at the eye's centroid only when that point keeps its clearance from the outline; a
// region must also be one loop of boundary edges (no holes, no pieces) for the pupil to be clipped.
struct EyeRegion {
    // Boundary points in walking order, without repeating the first at the end. The winding may go
    // either way.
    std::vector<Point> loop;
    float area = 0.0f;
    // Kept so that the test can reject a region with a degenerate triangle, which the summed area
    // would hide.
    float smallest_triangle = 0.0f;
};

// Finds the outline of a triangle mesh from its edges, and returns nothing unless that outline is
// a single closed loop. Indices must be in range for the points; an empty mesh has no edges and so
// gives nothing.
std::optional<EyeRegion> eye_region(const std::vector<Point>& points,
                                    const std::vector<std::uint32_t>& indices) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    EyeRegion r{{}, 0.0f, 1e9f};
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t t[3] = {indices[i], indices[i + 1], indices[i + 2]};
        // Ordering the two ends makes an edge the same key whichever way its triangle winds. An
        // edge inside the region is counted twice and a boundary edge once: triangles 0,1,2 and
        // 0,2,3 share edge 0-2, which leaves the four sides of the square.
        for (int e = 0; e < 3; ++e) ++edges[std::minmax(t[e], t[(e + 1) % 3])];
        const Point a = points[t[0]], b = points[t[1]], c = points[t[2]];
        const float area = std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
        r.area += area;
        r.smallest_triangle = std::min(r.smallest_triangle, area);
    }
    std::map<std::uint32_t, std::vector<std::uint32_t>> next;
    for (const auto& [e, n] : edges) {
        if (n != 1) continue;
        next[e.first].push_back(e.second);
        next[e.second].push_back(e.first);
    }
    if (next.size() < 3) return std::nullopt;
    // On a simple loop each vertex has exactly two boundary neighbours. More than two means the
    // outline touches itself at that vertex, and the walk below would not know which way to go.
    for (const auto& [v, ns] : next) {
        if (ns.size() != 2) return std::nullopt;
    }
    // Starts at the lowest boundary index and keeps stepping to the neighbour it did not come
    // from. For the square above, the neighbours of 0 are 1 and 3, so it goes 0, 1, 2, 3 and stops
    // on returning to 0.
    std::uint32_t prev = next.begin()->first, cur = next.begin()->second[0];
    r.loop.push_back(points[prev]);
    while (cur != next.begin()->first) {
        if (r.loop.size() > next.size()) return std::nullopt;
        r.loop.push_back(points[cur]);
        const auto& ns = next[cur];
        const std::uint32_t step = ns[0] == prev ? ns[1] : ns[0];
        prev = cur;
        cur = step;
    }
    // A walk that closes before it has met each boundary vertex has left another loop behind, such
    // as the rim of a hole or a separate piece.
    if (r.loop.size() != next.size()) return std::nullopt;
    return r;
}

// Shoelace centroid: a gathers twice the signed area, so the usual division by six areas becomes
// 3a. The sign cancels, so either winding works. For the square (0,0), (2,0), (2,2), (0,2), a is 8
// and the sum is (24, 24), giving (1, 1). The loop must enclose some area, or this divides by
// zero.
Point centroid(const std::vector<Point>& loop) {
    float a = 0.0f;
    Point c{0.0f, 0.0f};
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point p = loop[i], q = loop[(i + 1) % loop.size()];
        const float k = p.x * q.y - q.x * p.y;
        a += k;
        c += (p + q) * k;
    }
    return c / (3.0f * a);
}

// Shortest distance from the point to the loop's edges, unsigned, so it does not tell inside from
// outside. Neighbouring points must differ, since the squared edge length is a divisor.
float distance_to_outline(Point p, const std::vector<Point>& loop) {
    float best = 1e9f;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point a = loop[i], e = loop[(i + 1) % loop.size()] - a;
        // Projects the point on the edge and clamps to its ends, so that a point beyond a corner
        // is measured to the corner and not to the edge's extended line. For (1, 1) and the edge
        // (0,0) to (2,0), t is 0.5 and the distance 1.
        const float t = std::clamp(((p - a).x * e.x + (p - a).y * e.y) / (e.x * e.x + e.y * e.y), 0.0f, 1.0f);
        const Point d = p - (a + e * t);
        best = std::min(best, std::sqrt(d.x * d.x + d.y * d.y));
    }
    return best;
}

TEST(CharacterEyes, RegionsAreSingleLoopsWhoseCentroidKeepsClearance) {
    auto tuning = zandrel_design::load_zandrel_embedded();
    ASSERT_TRUE(tuning);
    const float ratio = tuning->eyes.pupil_area_ratio;
    const float pi = std::numbers::pi_v<float>;
    // The hammerer's left eye sets the scale for the whole cast: the collision radius below is a
    // share of the pupil radius that this eye would have.
    const auto& first_hammerer_eye = *find(*content().character("hammerer"), "eye_left")->closed_region_mesh;
    auto reference = eye_region(first_hammerer_eye.vertices, first_hammerer_eye.indices);
    ASSERT_TRUE(reference);
    const float collision_radius =
        tuning->eyes.hammerer_collision_radius_ratio * std::sqrt(ratio * reference->area / pi);

    for (const auto& [character, m] : content().characters()) {
        for (const char* name : {"eye_left", "eye_right"}) {
            SCOPED_TRACE(std::string(character.text()) + " " + name);
            const RuntimeComponent* eye = find(m, name);
            ASSERT_NE(eye, nullptr);
            // His eyes must exist as components but have no region, so the remaining checks have
            // nothing to measure and are skipped.
            if (character.text() == "barde") {
                EXPECT_FALSE(eye->closed_region_mesh) << "the bard sings with closed eyes";
                continue;
            }
            ASSERT_TRUE(eye->closed_region_mesh);
            auto region = eye_region(eye->closed_region_mesh->vertices, eye->closed_region_mesh->indices);
            ASSERT_TRUE(region) << "the region is not one loop";
            EXPECT_GT(region->smallest_triangle, 1.1920929e-7f);
            // The pupil is a circle covering the tuned share of the eye's area, so its radius is
            // the root of ratio times area over pi.
            const float pupil = std::sqrt(ratio * region->area / pi);
            // The smaller radius decides: an eye whose own pupil is smaller than the shared
            // collision radius needs room only for that pupil.
            const float needed = std::min(collision_radius, pupil);
            const float clearance = distance_to_outline(centroid(region->loop), region->loop);
            EXPECT_GE(clearance, needed);
            // Placed on the face: the eye lies on its head (or the mirror's glass), not beside it.
            const auto at = placed(m, *eye, {centroid(region->loop)})[0];
            EXPECT_GT(at.y, 0.5f);
        }
    }
}

TEST(CharacterShapes, StandOnTheGroundAtSelectionHeightWithAFootprint) {
    for (const auto& [character, m] : content().characters()) {
        SCOPED_TRACE(character.text());
        if (character.text() != "the_mirror") {
            EXPECT_NE(find(m, "body"), nullptr);
        }
        float lo = 1e9f, hi = -1e9f;
        for (const auto& c : m.components) {
            // Only filled components count towards the height; a part that is contour alone moves
            // neither limit.
            if (!c.mesh) continue;
            for (const Point& p : placed(m, c, c.mesh->vertices)) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        }
        // The lowest filled point may lie up to 5 cm above or below y = 0, and the highest must
        // fall between 0.95 and 1.35.
        EXPECT_NEAR(lo, 0.0f, 0.05f) << "feet on the ground";
        EXPECT_GE(hi, 0.95f);
        EXPECT_LE(hi, 1.35f);
        for (const auto& region : m.regions) {
            if (region.role == "hurt") {
                const RuntimeComponent* source = nullptr;
                for (const auto& c : m.components) {
                    // Regions refer to their source by id, not by name. The source needs a fill,
                    // as an outline alone does not pass.
                    if (c.component_id == region.source_component_id) source = &c;
                }
                ASSERT_NE(source, nullptr);
                EXPECT_TRUE(source->mesh) << region.name;
            }
            if (region.role != "collision") continue;
            auto g = derived::region_geometry(m, region);
            ASSERT_TRUE(g);
            // Measures the footprint's bounding box: 0.6 to 0.8 wide, 0.3 to 0.5 high, and with
            // the ground line y = 0 strictly inside it. A box from -0.2 to 0.2 in y passes; one
            // resting on 0 fails.
            float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
            for (const Point& p : g->vertices) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
                y1 = std::max(y1, p.y);
            }
            EXPECT_NEAR(x1 - x0, 0.7f, 0.1f);
            EXPECT_NEAR(y1 - y0, 0.4f, 0.1f);
            EXPECT_LT(y0, 0.0f);
            EXPECT_GT(y1, 0.0f);
        }
    }
}

TEST(Hammer, SixWeightedPartsOnOneLayerStruckByItsHead) {
    const RuntimeManifest& hammer = content().hammer;
    for (const char* name :
         {"shaft_center", "head_mid", "head_left", "shaft_bevel_top", "shaft_bevel_bottom", "head_right"}) {
        const RuntimeComponent* c = find(hammer, name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(c->mesh) << name;
        EXPECT_EQ(c->z_index, 0) << name;
        EXPECT_GT(c->projection_depth_meters, 0.02f) << name;
        EXPECT_LT(c->projection_depth_meters, 0.5f) << name;
    }
    std::set<std::string> struck;
    for (const auto& region : hammer.regions) {
        if (region.role != "attack") continue;
        auto name = derived::region_surface_name(hammer, region);
        ASSERT_TRUE(name);
        // A search for the prefix at position 0 alone: the result is 0 only when the name begins
        // with "head", so a shaft part used as an attack surface fails.
        EXPECT_EQ(name->rfind("head", 0), 0u) << *name;
        struck.insert(*name);
    }
    // The set drops repeats, so this asks for three different surfaces, however many attack
    // regions point at them.
    EXPECT_EQ(struck.size(), 3u);
    EXPECT_TRUE(struck.contains("head_left") && struck.contains("head_right"));

    auto geometry = derived::HammerCombatGeometry::from_content(content());
    ASSERT_TRUE(geometry);
    // The reach has to grow between the two ends of the argument's range tested here, 0 and 1;
    // values between them are not checked.
    EXPECT_LT(geometry->attack_radius(0.0f), geometry->attack_radius(1.0f));

    for (const char* wielder : {"hammerer", "hammera"}) {
        EXPECT_TRUE(manifest::attachment_frame(*content().character(wielder), "weapon_socket_primary"))
            << wielder;
    }
    // Keeps the wielder's own layers within 0 to 4, so a new body part outside that range shows up
    // here by name.
    for (const auto& c : content().character("hammerer")->components) {
        EXPECT_GE(c.z_index, 0) << c.name;
        EXPECT_LE(c.z_index, 4) << c.name;
    }
}

TEST(Props, TreeFitsItsCellCheaplyAndTheAnkhIsDrawn) {
    const RuntimeManifest& tree = *content().prop("tree");
    ASSERT_GE(tree.components.size(), 2u);
    // Order matters as well as names: the trunk comes first on layer 0, and the crown after it on
    // layer 1.
    EXPECT_EQ(tree.components[0].name, "trunk");
    EXPECT_EQ(tree.components[0].z_index, 0);
    EXPECT_EQ(tree.components[1].name, "crown");
    EXPECT_EQ(tree.components[1].z_index, 1);
    std::size_t triangles = 0;
    for (const auto& c : tree.components) {
        ASSERT_TRUE(c.mesh && c.contour_stroke_mesh && c.contour_stroke_mesh->has_outline) << c.name;
        // Three indices make a triangle, and fill and stroke both count, since both are drawn. A
        // finer outline therefore uses up the same budget of 200 as a finer fill.
        triangles += (c.mesh->indices.size() + c.contour_stroke_mesh->indices.size()) / 3;
        // Measured after placement, so moves and scales count too: the fill must stay within 2 m
        // of the origin on both axes.
        for (const Point& p : placed(tree, c, c.mesh->vertices)) {
            EXPECT_LE(std::abs(p.x), 2.0f) << c.name;
            EXPECT_LE(std::abs(p.y), 2.0f) << c.name;
        }
    }
    EXPECT_LT(triangles, 200u) << "trees are drawn hundreds of times";

    const RuntimeManifest& ankh = *content().prop("ankh");
    bool outlined = false;
    for (const auto& c : ankh.components) {
        if (c.contour_stroke_mesh && c.contour_stroke_mesh->has_outline) outlined = true;
        if (!c.mesh) continue;
        const auto [lo, hi] = std::minmax_element(c.mesh->vertices.begin(), c.mesh->vertices.end(),
                                                  [](Point a, Point b) { return a.x < b.x; });
        // A fill squeezed to zero width would have triangles and yet show nothing, so the leftmost
        // and rightmost points must differ in x.
        EXPECT_GT(hi->x - lo->x, 0.0f) << c.name;
    }
    // One outlined component is enough for the ankh, whereas the tree needs an outline on each of
    // its parts.
    EXPECT_TRUE(outlined);
    // Map icons and tiles need something filled to draw.
    for (const auto* map : {&content().prop_manifests, &content().terrain_manifests}) {
        for (const auto& [key, m] : *map) {
            EXPECT_TRUE(std::any_of(m.components.begin(), m.components.end(), [](const auto& c) {
                return c.mesh.has_value();
            })) << key;
        }
    }
}

}  // namespace
