// The character hurt and collision catalogs, the mage eye emitters and the hammer combat geometry,
// each over content assembled in code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "content_fixture.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"

namespace {

using namespace zandrel_content::derived;
using zandrel_content::manifest::RuntimeContent;
using zandrel_content::manifest::RuntimeManifest;
// Derives gameplay geometry from manifests edited in memory, skipping package loading. Most tests
// start from a sound fixture manifest, change one thing, wrap it with content_of() and ask a
// from_content() factory for the result. Successful results are checked against worked
// coordinates. The FailureOrder tables also break several things at once in some rows, which fixes
// which check reports first.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Dereferences the parse result unchecked, so the key must be well formed. It need not name a
// character that the content holds: "ghost" is used for a lookup that finds nothing.
CharacterId id(const char* key) { return *CharacterId::from_text(key); }

// Files each character under its own asset_key, so a test makes a character missing by renaming
// that key. The key is read before emplace can take over the manifest, as std::move by itself
// moves nothing.
RuntimeContent content_of(std::vector<RuntimeManifest> characters,
                          RuntimeManifest hammer = fixture::hammer()) {
    RuntimeContent content;
    for (auto& m : characters) content.character_manifests.emplace(id(m.asset_key.c_str()), std::move(m));
    content.hammer = std::move(hammer);
    return content;
}

TEST(CharacterHurtCatalog, ShapesAreNamedAfterTheirBodyPart) {
    RuntimeManifest hammerer = fixture::hammerer();
    hammerer.presentation.authored_facing = AuthoredFacing::left;
    // Two of the four regions have the role "hurt"; the attack and collision regions must be left
    // out of the hurt shapes.
    hammerer.regions = {fixture::region("hurt_body", "hurt", "body"),
                        fixture::authored_region("shin", "hurt", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, "feet"),
                        fixture::region("strike", "attack", "body"),
                        fixture::region("block", "collision", "body")};
    RuntimeManifest mage = fixture::mage();
    // Roles match by exact bytes, so "Hurt" does not count and the mage gets no entry at all,
    // rather than an entry without shapes.
    mage.regions = {fixture::region("thing", "Hurt", "body")};
    const RuntimeContent content = content_of({hammerer, mage});

    auto catalog = CharacterHurtGeometryCatalog::from_content(content);
    ASSERT_TRUE(catalog) << catalog.error().text();
    const CharacterHurtGeometry* entry = catalog->character(id("hammerer"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->authored_facing, AuthoredFacing::left);
    ASSERT_EQ(entry->shapes.size(), 2u);
    EXPECT_EQ(entry->shapes[0].name, "body");
    EXPECT_EQ(entry->shapes[1].name, "feet");  // renamed from the region's own name
    // The region's own name is kept here, so a shape can still be traced back to the region after
    // its renaming.
    EXPECT_EQ(entry->shapes[1].component_id, "shin");
    EXPECT_EQ(catalog->character(id("mage")), nullptr);  // no region with the exact role
    EXPECT_EQ(catalog->character(id("ghost")), nullptr);
}

TEST(CharacterHurtCatalog, FailuresNameTheRegion) {
    RuntimeManifest hammerer = fixture::hammerer();
    // The region brings its own vertices, yet the component it is attached to must still exist.
    hammerer.regions = {
        fixture::authored_region("shin", "hurt", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, "knee")};
    auto failed = CharacterHurtGeometryCatalog::from_content(content_of({hammerer}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
              "hammerer hurt Region 'shin' is attached to Component knee, which the manifest does not have");

    hammerer.regions = {fixture::region("the \"core\"", "hurt", "body")};
    // A region without geometry of its own borrows the component's fill mesh, so removing that
    // mesh leaves nothing to take.
    hammerer.components[0].mesh.reset();
    failed = CharacterHurtGeometryCatalog::from_content(content_of({hammerer}));
    ASSERT_FALSE(failed);
    // debug() adds the type name and escapes the inner double quotes, while the single quotes
    // around the region name stay as they are.
    EXPECT_EQ(
        failed.error().debug(),
        R"(CharacterHurtGeometryError("hammerer Region 'the \"core\"': Component body has no Fill Mesh to take geometry from"))");
}

TEST(CharacterCollisionCatalog, OneBadRegionFailsTheWholeCatalog) {
    RuntimeManifest hammerer = fixture::hammerer();
    hammerer.regions = {fixture::region("block", "collision", "body"),
                        fixture::region("hurt", "hurt", "feet")};
    auto catalog = CharacterCollisionGeometryCatalog::from_content(content_of({hammerer, fixture::mage()}));
    ASSERT_TRUE(catalog) << catalog.error().text();
    const CharacterCollisionGeometry* entry = catalog->character(id("hammerer"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->shapes.size(), 1u);
    EXPECT_EQ(entry->shapes[0].geometry.name, "body");
    // The body's square is two triangles, and their shared diagonal is not part of the outline.
    EXPECT_EQ(entry->shapes[0].boundary_edges.size(), 4u);
    EXPECT_EQ(catalog->character(id("mage")), nullptr);

    // Three triangles on one edge.
    hammerer.regions.push_back(fixture::authored_region(
        "fin", "collision", {{0, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}}, {0, 1, 2, 0, 1, 3, 1, 0, 4}, "body"));
    auto failed = CharacterCollisionGeometryCatalog::from_content(content_of({hammerer}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "collision geometry 'fin' has a non-manifold edge");
}

TEST(PropCollisionGeometry, CollisionRegionsOfAProp) {
    RuntimeContent content;
    RuntimeManifest tree = fixture::tree();
    // The capital letter keeps this region out, which is why one shape is expected below.
    tree.regions.push_back(fixture::region("canopy", "Collision", "body"));
    content.prop_manifests.emplace("tree", tree);
    RuntimeManifest box = fixture::manifest("box");
    box.regions = {fixture::region("hit", "hurt", "body")};
    content.prop_manifests.emplace("box", box);
    content.character_manifests.emplace(id("mage"), fixture::mage());

    auto shapes = prop_collision_geometry(content, "tree");
    ASSERT_TRUE(shapes) << shapes.error().text();
    ASSERT_EQ(shapes->size(), 1u);
    EXPECT_EQ((*shapes)[0].geometry.name, "trunk");
    // A prop without collision regions is a success with an empty list; only an unknown prop is an
    // error.
    EXPECT_TRUE(prop_collision_geometry(content, "box")->empty());
    // The mage is in the content, but as a character, and props are looked up separately.
    EXPECT_EQ(prop_collision_geometry(content, "mage").error().text(), "there is no prop Asset 'mage'");
}

TEST(MageEyeGeometry, EmittersFromTheEyeOutlines) {
    RuntimeManifest mage = fixture::mage();
    // The pivot and the body offset are both nonzero, so leaving either out of the placement would
    // change the expected centres.
    mage.asset_pivot = {1, -0.5f};
    mage.components[0].local_transform.position = {0, 1};
    auto eyes = MageEyeGeometry::from_content(content_of({mage}));
    ASSERT_TRUE(eyes) << eyes.error().text();
    // Outline (−0.1..0.1, 0..0.05) placed at (∓0.2, 0.5) under a body at (0, 1), less the pivot.
    EXPECT_NEAR(eyes->left_eye.center.x, -1.2f, 1e-6f);
    // The outline's middle 0.025, plus eye 0.5, plus body 1, less pivot -0.5, gives 2.025.
    EXPECT_NEAR(eyes->left_eye.center.y, 2.025f, 1e-6f);
    EXPECT_NEAR(eyes->right_eye.center.x, -0.8f, 1e-6f);
    EXPECT_NEAR(eyes->left_eye.width, 0.2f, 1e-6f);
    EXPECT_EQ(eyes->authored_facing, AuthoredFacing::right);
}

TEST(MageEyeGeometry, FailureOrder) {
    struct Case {
        const char* what;
        std::function<void(RuntimeManifest&)> edit;
        const char* message;
    };
    // Finds a component by name and returns a reference into the manifest, valid until its
    // component list is resized. A missing eye throws, so a changed fixture shows up as a failed
    // test and not as a silently skipped edit.
    auto eye = [](RuntimeManifest& m, const char* name) -> zandrel_content::manifest::RuntimeComponent& {
        for (auto& c : m.components)
            if (c.name == name) return c;
        throw std::logic_error("fixture has no such eye");
    };
    // Several rows depend on the order of checks: the left eye is looked up before the right. The
    // cycle row makes the body a child of eye_left, which is itself a child of the body. The zero
    // width row keeps a height of 1, so only the horizontal span can cause its error.
    const Case cases[] = {
        {"no mage", [](RuntimeManifest& m) { m.asset_key = "wizard"; }, "content is missing Mage"},
        {"both eyes missing reports the left",
         [&](RuntimeManifest& m) {
             eye(m, "eye_left").name = "x";
             eye(m, "eye_right").name = "y";
         },
         "Mage is missing eye_left"},
        {"right eye missing", [&](RuntimeManifest& m) { eye(m, "eye_right").name = "eye_Right"; },
         "Mage is missing eye_right"},
        {"fill mesh only",
         [&](RuntimeManifest& m) {
             auto& e = eye(m, "eye_left");
             e.closed_region_mesh.reset();
             e.mesh = fixture::unit_square();
         },
         "Mage eye_left has no closed eye region"},
        {"transform cycle", [&](RuntimeManifest& m) { m.components[0].parent_component_id = "eye_left"; },
         "component transform cycle"},
        {"zero width",
         [&](RuntimeManifest& m) {
             eye(m, "eye_left").closed_region_mesh->vertices = {{0.1f, 0}, {0.1f, 1}};
         },
         "Mage eye_left does not define a valid eye span"},
        {"no vertices", [&](RuntimeManifest& m) { eye(m, "eye_right").closed_region_mesh->vertices.clear(); },
         "Mage eye_right does not define a valid eye span"},
        {"infinite vertex",
         [&](RuntimeManifest& m) {
             eye(m, "eye_right").closed_region_mesh->vertices[0].x = std::numeric_limits<float>::infinity();
         },
         "Mage eye_right does not define a valid eye span"},
    };
    for (const Case& c : cases) {
        // A new mage per row keeps one edit from leaking into the next.
        RuntimeManifest mage = fixture::mage();
        c.edit(mage);
        auto eyes = MageEyeGeometry::from_content(content_of({mage}));
        ASSERT_FALSE(eyes) << c.what;
        EXPECT_EQ(eyes.error().text(), c.message) << c.what;
    }
}

TEST(MageEyeGeometry, FirstEyeOfANameWinsAndHeightDoesNotWiden) {
    RuntimeManifest mage = fixture::mage();
    // Taken by value, so it does not refer into the list when push_back reallocates. It keeps the
    // name eye_left under a new id, and its outline is 10 wide, so choosing the later eye would be
    // obvious.
    auto second = mage.components[1];
    second.component_id = "eye_left_2";
    second.closed_region_mesh->vertices = {{-5, 0}, {5, 0}, {0, 1}};
    mage.components.push_back(second);
    // Spans 6 vertically but still 0.2 horizontally, and width must follow the horizontal span.
    mage.components[1].closed_region_mesh->vertices = {{-0.1f, -3}, {0.1f, 3}, {0, 0}};
    auto eye = eye_beam_emitter(mage, "eye_left");
    ASSERT_TRUE(eye);
    EXPECT_NEAR(eye->width, 0.2f, 1e-6f);
}

TEST(HammerCombatGeometry, RadiiFromGripsAndAttackPoint) {
    auto hammer = HammerCombatGeometry::from_content(content_of({fixture::hammerer()}));
    ASSERT_TRUE(hammer) << hammer.error().text();
    EXPECT_EQ(hammer->socket_offset, Point(0.5f, 0.5f));  // socket (0.5, 0) less pivot (0, −0.5)
    ASSERT_EQ(hammer->attack_regions.size(), 1u);
    EXPECT_EQ(hammer->attack_regions[0].name, "head_left");
    EXPECT_NEAR(hammer->attack_radius(0.0f), 0.6f, 1e-6f);
    // The radius runs linearly from 0.6 at the primary grip to 1.0 at the secondary, so half way
    // is 0.6 + 0.5 × 0.4 = 0.8.
    EXPECT_NEAR(hammer->attack_radius(0.5f), 0.8f, 1e-6f);
    EXPECT_NEAR(hammer->attack_radius(1.0f), 1.0f, 1e-6f);
    // Shares outside 0 to 1 are clamped and NaN counts as 0, so the results are compared for exact
    // equality.
    EXPECT_EQ(hammer->attack_radius(-3.0f), hammer->attack_radius(0.0f));
    EXPECT_EQ(hammer->attack_radius(7.0f), hammer->attack_radius(1.0f));
    EXPECT_EQ(hammer->attack_radius(kNaN), hammer->attack_radius(0.0f));

    // Only distances count: the same hammer turned a quarter and moved gives the same radii.
    RuntimeManifest moved = fixture::hammer();
    // Maps (0, y) to (3 - y, 2): the primary grip lands on (2.5, 2) and the attack point on (1.9,
    // 2), still 0.6 apart.
    for (auto& frame : moved.attachment_frames)
        frame.asset_transform.position = {3 - frame.asset_transform.position.y, 2};
    auto turned = HammerCombatGeometry::from_content(content_of({fixture::hammerer()}, moved));
    ASSERT_TRUE(turned);
    for (const float share : {0.0f, 0.25f, 1.0f})
        EXPECT_NEAR(turned->attack_radius(share), hammer->attack_radius(share), 1e-6f);
}

TEST(HammerCombatGeometry, FailureOrder) {
    struct Case {
        const char* what;
        std::function<void(RuntimeManifest& hammerer, RuntimeManifest& hammer)> edit;
        const char* message;
    };
    // Returns a reference to the stored position, so the rows can assign or swap frames in place.
    auto frame_of = [](RuntimeManifest& m, std::string_view role) -> Point& {
        for (auto& f : m.attachment_frames)
            if (f.role == role) return f.asset_transform.position;
        throw std::logic_error("fixture has no such frame");
    };
    const Case cases[] = {
        {"no hammerer", [](RuntimeManifest& h, RuntimeManifest&) { h.asset_key = "hammera"; },
         "content is missing Hammerer"},
        {"pivot", [](RuntimeManifest& h, RuntimeManifest&) { h.asset_pivot.x = kNaN; },
         "Hammerer asset pivot must contain finite coordinates"},
        {"socket before hammer frames",
         [](RuntimeManifest& h, RuntimeManifest& w) {
             // Both manifests lose their frames, and the message names the hammerer's socket, so
             // that one is looked up before the hammer's frames.
             h.attachment_frames.clear();
             w.attachment_frames.clear();
         },
         "hammerer is missing attachment frame weapon_socket_primary"},
        {"grip_secondary before attack point",
         [](RuntimeManifest&, RuntimeManifest& w) {
             // Only grip_primary remains. Three frames are now missing, and the secondary grip
             // must be the one reported.
             w.attachment_frames.erase(w.attachment_frames.begin() + 1, w.attachment_frames.end());
         },
         "hammer is missing attachment frame grip_secondary"},
        {"repeated frame",
         [](RuntimeManifest&, RuntimeManifest& w) {
             w.attachment_frames.push_back(fixture::frame("reach_limit_primary", {0, 9}));
         },
         "hammer has duplicate attachment frame reach_limit_primary"},
        {"frame not finite",
         [&](RuntimeManifest&, RuntimeManifest& w) { frame_of(w, "attack_point_primary").y = kNaN; },
         "hammer attachment frame attack_point_primary must contain finite coordinates"},
        {"attack region on a missing component",
         [](RuntimeManifest&, RuntimeManifest& w) { w.regions[0].source_component_id = "head"; },
         "hammer Region 'strike' names Component head, which the manifest does not have"},
        {"no attack region after valid frames",
         [&](RuntimeManifest&, RuntimeManifest& w) {
             // The grip is also moved onto the attack point, which would fail the reach check; the
             // region message shows that regions are checked first.
             w.regions.clear();
             frame_of(w, "grip_primary") = frame_of(w, "attack_point_primary");
         },
         "Hammer authors no attack Region"},
        {"secondary grip nearer than primary",
         [&](RuntimeManifest&, RuntimeManifest& w) {
             // After the swap the primary grip is 1.0 from the attack point and the secondary 0.6,
             // so the reaches shrink.
             std::swap(frame_of(w, "grip_primary"), frame_of(w, "grip_secondary"));
         },
         "Hammer grips, attack point, and reach limit do not define increasing valid reaches"},
        {"primary grip on the attack point",
         [&](RuntimeManifest&, RuntimeManifest& w) {
             frame_of(w, "grip_primary") = frame_of(w, "attack_point_primary");
         },
         "Hammer grips, attack point, and reach limit do not define increasing valid reaches"},
        {"reach limit not beyond the secondary grip",
         [&](RuntimeManifest&, RuntimeManifest& w) {
             // The limit now sits on the secondary grip, both 1.0 from the attack point; equal
             // reaches are refused, so the order is strict.
             frame_of(w, "reach_limit_primary") = {0, 0.1f};
         },
         "Hammer grips, attack point, and reach limit do not define increasing valid reaches"},
    };
    for (const Case& c : cases) {
        RuntimeManifest hammerer = fixture::hammerer();
        RuntimeManifest hammer = fixture::hammer();
        c.edit(hammerer, hammer);
        auto got = HammerCombatGeometry::from_content(content_of({hammerer}, hammer));
        // Stops the whole test at the first row that unexpectedly succeeds, because there is no
        // error to read from it.
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error().text(), c.message) << c.what;
    }
}

}  // namespace
