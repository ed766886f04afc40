// Character visual trees: layering, colours, eyes and pupils, nested components, and the embedded cast.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_client/tessary/hammer_visual.hpp"
#include "zandrel_content/colors.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace tessary_fixtures;
using namespace zandrel_client::tessary;
namespace colors = zandrel_content::colors;
using zandrel_client::eyes::EyePupil;
using zandrel_client::projection::ProjectionDepthMaterial;

// The dereference is unchecked, so the key must parse even where no manifest exists for it, as
// with "ghost" below.
CharacterId id(const char* key) { return *CharacterId::from_text(key); }

RuntimeComponent outlined(RuntimeComponent c) {
    c.contour_stroke_mesh = square_outline();
    return c;
}

// The three flags switch off, one at a time, what a pupil can be built from: a closed contour run,
// a closed region and a fill. The outline is present in every combination.
RuntimeComponent eye(std::int32_t z_index, bool closed_run = true, bool region = true, bool fill = true) {
    RuntimeComponent c = outlined(component("eye_left", z_index, fill));
    // Only the closed flag of the run is replaced; the stroke's vertices and indices stay as they
    // were.
    c.contour_stroke_mesh->runs = {{closed_run}};
    if (region)
        c.closed_region_mesh = RuntimeRegionMesh{"eye", square(0, 0, 1, 1).vertices, {0, 1, 2, 0, 2, 3}};
    return c;
}

// A world with the stores a visual needs, and the tree read back after the commands applied.
struct VisualFixture {
    engine::World world;
    engine::AssetStore<engine::Mesh> meshes;
    engine::AssetStore<engine::ColourMaterial> colours;
    engine::AssetStore<ProjectionDepthMaterial> projections;
    // Members are initialised in declaration order, so world has to be declared above root.
    engine::Entity root = world.spawn();

    engine::Result<void, TessaryAssetError> spawn(const CharacterAssetLibrary& library, const char* key) {
        auto commands = world.commands();
        auto result =
            spawn_character_visual(commands, root, {meshes, colours, projections}, library, id(key));
        // The flush runs on failure too, so anything a failed spawn had queued would show up in
        // the entity count.
        world.flush();
        return result;
    }
    // Returns a copy, which stays valid when the world changes later. An entity without children
    // gives an empty list.
    std::vector<engine::Entity> children(engine::Entity e) const {
        const auto* c = world.get<engine::Children>(e);
        return c != nullptr ? c->entities : std::vector<engine::Entity>{};
    }
    // The component nodes hang two levels below the root, under the first child's first child. The
    // at calls throw if the visual was not spawned.
    engine::Entity pivot() const { return children(children(root).at(0)).at(0); }
    // The drawn children of one component entity.
    struct Drawn {
        float z;
        engine::Colour colour;
        bool pupil;
    };
    std::vector<Drawn> drawn(engine::Entity node) const {
        std::vector<Drawn> out;
        for (const engine::Entity e : children(node)) {
            const auto* material = world.get<engine::ColourMaterial2d>(e);
            // Children without a colour material, such as nested component nodes, are skipped; the
            // rest keep their creation order, on which the tests' indices rely.
            if (material == nullptr) continue;
            out.push_back({world.get<engine::Transform>(e)->translation.z,
                           colours.get(material->material)->colour, world.has<EyePupil>(e)});
        }
        return out;
    }
};

// Built directly, not through from_content, so a catalog with a single character and no Hammerer
// is accepted. The first ratio, 0.2, is the share of the eye's area that the pupil covers.
CharacterAssetLibrary library_of(const char* key, std::vector<RuntimeComponent> components) {
    RuntimeContent content;
    content.character_manifests.emplace(id(key), manifest(key, std::move(components)));
    return CharacterAssetLibrary{std::move(content), 0.2f, 0.05f, 1.0f, 0.5f};
}

// The number is the component's place among the filled components, not its z index. The colour
// bytes are scaled from 0–255 to 0–1.
engine::Colour shade(const char* key, std::uint32_t number) {
    const auto rgb = colors::component_rgb(key, number);
    return engine::Colour::srgb(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f);
}

// Depth follows the z index and shade follows the number: the eye on layer 3 starts at 0.03 but
// takes shade 2, being the third filled component.
TEST(TessaryVisual, LayersFillsOutlinesAndPupilsByComponentLayer) {
    VisualFixture f;
    const auto library =
        library_of("golem", {outlined(component("a", 0)), outlined(component("b", 1)), eye(3)});
    ASSERT_TRUE(f.spawn(library, "golem"));
    const auto nodes = f.children(f.pivot());
    ASSERT_EQ(nodes.size(), 3u);
    struct Expected {
        std::vector<float> z;  // in the order the drawn entities were made
        std::uint32_t shade;
    };
    // An eye's parts are made in the order pupil, fill, outline. The pupil sits 0.002 above the
    // fill, so the eye's outline is raised to 0.003, where a plain component needs just 0.001.
    const Expected expected[] = {{{0.0f, 0.001f}, 0}, {{0.01f, 0.011f}, 1}, {{0.032f, 0.03f, 0.033f}, 2}};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto drawn = f.drawn(nodes[i]);
        ASSERT_EQ(drawn.size(), expected[i].z.size()) << i;
        for (std::size_t k = 0; k < drawn.size(); ++k)
            EXPECT_FLOAT_EQ(drawn[k].z, expected[i].z[k]) << i << "/" << k;
        // With three parts the pupil comes first and the fill is at index 1; otherwise the fill is
        // first.
        const auto& fill = drawn[drawn.size() == 3 ? 1 : 0];
        EXPECT_EQ(fill.colour, shade("golem", expected[i].shade)) << i;
        EXPECT_EQ(drawn.back().colour, zandrel_client::paper::contour_blue()) << i;
    }
    const auto eye_parts = f.drawn(nodes[2]);
    EXPECT_TRUE(eye_parts[0].pupil);
    EXPECT_EQ(eye_parts[0].colour, engine::Colour::srgb(0.01f, 0.008f, 0.01f));

    const auto* visual = f.world.get<CharacterVisual>(f.root);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->outlines.size(), 3u);
    EXPECT_TRUE(f.world.has<CharacterVisualOrientation>(visual->orientation));
}

// A nested component's depth adds its own layer to its holder's: (2 + 0) × 0.01 = 0.02 for the
// stroke and (2 + 1) × 0.01 = 0.03 for the dot, each with its outline 0.001 above.
TEST(TessaryVisual, NestedComponentsStackOnTheOuterLayerInTheOuterColour) {
    RuntimeComponent holder = component("belly", 2, false);
    holder.source_asset_key = "rune";
    holder.source_components = {outlined(component("stroke", 0)), outlined(component("dot", 1))};
    VisualFixture f;
    ASSERT_TRUE(f.spawn(library_of("golem", {component("torso", 0), holder}), "golem"));
    const auto nested = f.children(f.children(f.pivot()).at(1));
    ASSERT_EQ(nested.size(), 2u);
    const std::pair<float, float> expected[] = {{0.02f, 0.021f}, {0.03f, 0.031f}};
    for (std::size_t i = 0; i < nested.size(); ++i) {
        const auto drawn = f.drawn(nested[i]);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_FLOAT_EQ(drawn[0].z, expected[i].first);
        EXPECT_FLOAT_EQ(drawn[1].z, expected[i].second);
        // The holder has no fill of its own, so it has no number and takes the unshaded colour.
        EXPECT_EQ(drawn[0].colour, shade("golem", 0));
    }
    // Outlines of nested components are listed on the root's visual as well.
    EXPECT_EQ(f.world.get<CharacterVisual>(f.root)->outlines.size(), 2u);
}

// A pupil can be built from the closed region or, failing that, from the fill. With neither, the
// character still spawns and one warning names it and the eye.
TEST(TessaryVisual, EyesGetPupilsClipSegmentsOrOneWarning) {
    struct Case {
        const char* what;
        const char* key;
        RuntimeComponent eye;
        bool pupil;
        bool clip_segments;
        std::size_t warnings;
        float outline_z;
    };
    // An open run brings clip segments for the collider, where a closed one needs none. The
    // outline's height depends on the component being treated as an eye, not on a pupil being
    // made, so the row without region or fill keeps 0.003. For the barde the eye is drawn as a
    // plain component: no pupil, no warning and an outline at 0.001.
    const std::vector<Case> cases{
        {"closed run", "golem", eye(0, true), true, false, 0, 0.003f},
        {"open run", "golem", eye(0, false), true, true, 0, 0.003f},
        {"fill only", "golem", eye(0, true, false), true, false, 0, 0.003f},
        {"mage region", "mage", eye(0, true), true, false, 0, 0.003f},
        {"neither region nor fill", "golem", eye(0, true, false, false), false, false, 1, 0.003f},
        {"barde", "barde", eye(0, false), false, false, 0, 0.001f},
    };
    for (const Case& c : cases) {
        VisualFixture f;
        // The capture has to exist before the spawn to collect its warnings, and a new one per
        // case keeps the counts apart.
        engine::log::Capture capture;
        ASSERT_TRUE(f.spawn(library_of(c.key, {c.eye}), c.key)) << c.what;
        const engine::Entity node = f.children(f.pivot()).at(0);
        std::optional<EyePupil> pupil;
        for (const engine::Entity e : f.children(node))
            if (const auto* p = f.world.get<EyePupil>(e)) pupil = *p;
        // A mismatch ends the test here, before the collider is examined.
        ASSERT_EQ(pupil.has_value(), c.pupil) << c.what;
        if (pupil) {
            EXPECT_EQ(pupil->owner, f.root) << c.what;
            EXPECT_EQ(pupil->collider.clip_segments.has_value(), c.clip_segments) << c.what;
        }
        EXPECT_EQ(capture.records().size(), c.warnings) << c.what;
        if (c.warnings > 0) {
            EXPECT_EQ(capture.records()[0].message, "cannot build eye collider from contour");
            EXPECT_EQ(capture.records()[0].fields,
                      (std::vector<engine::log::Field>{{"character", c.key}, {"eye", "eye_left"}}));
        }
        // The outline is made last, so it is the final drawn part whether or not a pupil and a
        // fill come before it.
        EXPECT_FLOAT_EQ(f.drawn(node).back().z, c.outline_z) << c.what;
    }
}

TEST(TessaryVisual, MageSizesItsPupilFromItsOwnRatios) {
    VisualFixture f;
    auto library = library_of("mage", {eye(0)});
    // The ratios are set on the library after it is built, and the spawn must use these values.
    library.mage_pupil_size_ratio = 0.5f;
    library.mage_pupil_edge_clearance_ratio = 0.25f;
    ASSERT_TRUE(f.spawn(library, "mage"));
    const engine::Entity node = f.children(f.pivot()).at(0);
    for (const engine::Entity e : f.children(node)) {
        if (const auto* p = f.world.get<EyePupil>(e)) {
            // The pupil takes 0.2 of the unit eye's area, and the size ratio 0.5 then scales the
            // radius, so it enters the area squared: sqrt(0.2 × 0.25 / π) ≈ 0.126. The clearance
            // is a fraction of that scaled radius, about 0.032.
            const float radius = std::sqrt(0.2f * 0.5f * 0.5f / 3.1415927f);
            EXPECT_FLOAT_EQ(p->collider.pupil_radius, radius);
            EXPECT_FLOAT_EQ(p->collider.min_clearance, 0.25f * radius);
        }
    }
}

// A missing manifest must be noticed before anything is created. A parent loop is not an error:
// its members are attached to the pivot, and components outside the loop keep their parent.
TEST(TessaryVisual, UnknownCharactersCreateNothingAndLoopsHangUnderThePivot) {
    VisualFixture f;
    const auto library =
        library_of("golem", {parented(component("a", 0), "b"), parented(component("b", 0), "a"),
                             parented(component("c", 0), "a")});
    // Counted after the fixture made its root, so the comparison covers just what the failed spawn
    // might add.
    const std::size_t before = f.world.entity_count();
    const auto missing = f.spawn(library, "ghost");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing validated character manifest");
    EXPECT_EQ(f.world.entity_count(), before);

    // Opened after the failed spawn, so the two records expected below come from the loop alone.
    engine::log::Capture capture;
    ASSERT_TRUE(f.spawn(library, "golem"));
    const auto nodes = f.children(f.pivot());
    EXPECT_EQ(nodes.size(), 2u);  // a and b; c hangs under a
    EXPECT_EQ(capture.records().size(), 2u);
}

TEST(TessaryVisual, VisualsOfOneCharacterShareFillAndOutlineMeshesButNotPupilsOrMaterials) {
    RuntimeComponent holder = component("belly", 2, false);
    holder.source_components = {outlined(component("dot", 0))};
    const auto library = library_of("golem", {outlined(component("a", 0)), eye(3), holder});
    VisualFixture f;
    // The cache must outlive both spawns, since the second finds the first one's meshes through
    // it.
    SharedCharacterMeshes shared;
    // Ids are stored, not handles, so these records do not keep a mesh alive; otherwise the store
    // could not empty at the end.
    struct Part {
        engine::AssetId mesh, material;
        bool pupil;
    };
    // The drawn entities of one visual, depth first in creation order.
    const auto parts_of = [&](engine::Entity root) {
        std::vector<Part> parts;
        std::vector<engine::Entity> stack{root};
        while (!stack.empty()) {
            const engine::Entity e = stack.back();
            stack.pop_back();
            if (const auto* mesh = f.world.get<engine::Mesh2d>(e))
                parts.push_back({mesh->mesh.id(), f.world.get<engine::ColourMaterial2d>(e)->material.id(),
                                 f.world.has<EyePupil>(e)});
            const auto children = f.children(e);
            // The stack pops from its end, so children are pushed in reverse to be visited in the
            // order they were made. This lines up the parts of two visuals index by index.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
        return parts;
    };
    std::vector<std::vector<Part>> visuals;
    std::vector<engine::Entity> roots;
    const auto spawn = [&] {
        // Each call uses a new root instead of the fixture's, so the visuals can be despawned
        // separately.
        roots.push_back(f.world.spawn());
        auto commands = f.world.commands();
        EXPECT_TRUE(spawn_character_visual(
            commands, roots.back(), {f.meshes, f.colours, f.projections, &shared}, library, id("golem")));
        f.world.flush();
        visuals.push_back(parts_of(roots.back()));
    };
    spawn();
    spawn();
    // a's fill and outline, the eye's pupil, fill and outline, the nested dot's fill and outline.
    ASSERT_EQ(visuals[0].size(), 7u);
    ASSERT_EQ(visuals[1].size(), visuals[0].size());
    for (std::size_t i = 0; i < visuals[0].size(); ++i) {
        const Part& a = visuals[0][i];
        const Part& b = visuals[1][i];
        EXPECT_EQ(a.pupil, b.pupil);
        // Both directions are tested at once: meshes are equal for fills and outlines and
        // different for pupils.
        EXPECT_EQ(a.mesh == b.mesh, !a.pupil) << i << ": a pupil is cut for its own character";
        EXPECT_FALSE(a.material == b.material) << i;
    }
    // Of the seven parts six are shared, and each of the two visuals adds a pupil mesh of its own:
    // 6 + 2 = 8.
    EXPECT_EQ(f.meshes.size(), 6u + 2u);

    // The shared meshes go with the last visual that draws them; a later visual builds its own again.
    f.world.despawn_with_descendants(roots[0]);
    (void)f.meshes.flush();
    // The first visual's pupil mesh is gone, while the second still holds the six shared ones. The
    // flush comes first because the store drops released meshes there.
    EXPECT_EQ(f.meshes.size(), 6u + 1u);
    f.world.despawn_with_descendants(roots[1]);
    (void)f.meshes.flush();
    // An empty store shows that the cache does not own its meshes, although it is still alive
    // here.
    EXPECT_EQ(f.meshes.size(), 0u);
    spawn();
    // The cache's old entries no longer lead to a mesh, so the six are built anew, together with
    // one pupil.
    EXPECT_EQ(f.meshes.size(), 6u + 1u);
}

TEST(TessaryVisual, EveryEmbeddedCharacterSpawnsAndTheHammererHoldsItsHammer) {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    ASSERT_TRUE(documents);
    const auto library = zandrel_client::tessary::library_from_documents(*documents);
    ASSERT_TRUE(library);
    for (const CharacterId& character : library->ids()) {
        // A new world and capture for each character keep entities and warnings of one from
        // reaching the next.
        VisualFixture f;
        engine::log::Capture capture;
        // The temporary string lives until the end of the full expression, so the pointer stays
        // valid throughout the call.
        const auto spawned = f.spawn(*library, std::string(character.text()).c_str());
        ASSERT_TRUE(spawned) << character.text() << ": " << spawned.error().text();
        // The first record is read only when the check fails, that is, when there is at least one.
        EXPECT_TRUE(capture.records().empty()) << character.text() << ": " << capture.records()[0].message;
        const auto pivot_children = f.children(f.pivot());
        // The hammer is looked for among the pivot's direct children, beside the component nodes.
        // Checking every character also proves that nobody else holds one.
        const bool holds = std::any_of(pivot_children.begin(), pivot_children.end(),
                                       [&](engine::Entity e) { return f.world.has<HammerVisual>(e); });
        EXPECT_EQ(holds, character.text() == "hammerer") << character.text();
    }
}

}  // namespace
