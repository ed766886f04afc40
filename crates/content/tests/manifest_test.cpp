// Conversion of read packages, the structural checks of a manifest and frame lookup by role.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

#include "fixture.hpp"

namespace {

using namespace zandrel_content::manifest;
// Comparisons with NaN are false, so a plain range check can let it through; the rows using it
// need a real finiteness test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sound apart from what the caller passes in: just the id and the category vary between tests.
RawRuntimeManifest raw(std::string id, std::string category) {
    RawRuntimeManifest r;
    r.schema_version = 23;  // versions are the loader's business, not the conversion's
    r.asset_id = std::move(id);
    r.asset_key = "tree";
    r.asset_category = std::move(category);
    r.components.push_back(fixture::component("trunk"));
    return r;
}

TEST(RuntimeManifestTryFrom, IdentityIsCheckedBeforeCategory) {
    // The first two calls differ in category, one supported and one not, yet give the same error.
    // That shows the empty identity is reported first.
    EXPECT_EQ(RuntimeManifest::try_from(raw("", "single")).error(), "tree carries no asset identity");
    EXPECT_EQ(RuntimeManifest::try_from(raw("", "multi")).error(), "tree carries no asset identity");
    // Categories are compared exactly, so a capital letter makes this one unsupported.
    EXPECT_EQ(RuntimeManifest::try_from(raw("asset_1", "Single")).error(),
              "tree has unsupported asset category Single");
    auto converted = RuntimeManifest::try_from(raw("asset_1", "single"));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->asset_id, "asset_1");
    // The version is carried over as it was read, although the manifest fixture uses 24.
    EXPECT_EQ(converted->schema_version, 23u);
    ASSERT_EQ(converted->components.size(), 1u);
    EXPECT_EQ(converted->components[0].name, "trunk");
}

TEST(ValidateAssetContents, MutationTable) {
    struct Case {
        const char* what;
        // Changes one thing in a sound manifest. Validation stops at the first fault it meets, so
        // a row that breaks more than one thing also tests the order of the checks.
        std::function<void(RuntimeManifest&)> mutate;
        const char* message;  // nullptr: still valid
    };
    // The return type is spelled out because a lambda would otherwise return a copy, and the rows
    // would then change that copy instead of the manifest.
    auto body = [](RuntimeManifest& m) -> RuntimeComponent& { return m.components[0]; };
    const Case cases[] = {
        {"sound fixture", [](RuntimeManifest&) {}, nullptr},
        {"no components", [](RuntimeManifest& m) { m.components.clear(); },
         "tree has invalid asset metadata"},
        {"NaN pivot", [](RuntimeManifest& m) { m.asset_pivot.y = kNaN; }, "tree has invalid asset metadata"},
        {"same name, other id",
         [](RuntimeManifest& m) { m.components.push_back(fixture::component("b2", "body")); },
         "tree has duplicate component identities"},
        {"same name among many components",
         [](RuntimeManifest& m) {
             // Gives ten components including the body. The last is then renamed to clash with the
             // first added one, so the duplicate lies far from its twin and comparing neighbours
             // would miss it.
             for (int i = 0; i < 9; ++i)
                 m.components.push_back(
                     fixture::component("p" + std::to_string(i), "part" + std::to_string(i)));
             m.components.back().name = "part0";
         },
         "tree has duplicate component identities"},
        {"two empty ids",
         [](RuntimeManifest& m) {
             // The names differ, so the clash is between the two empty ids, which are compared
             // like other ids. The next row shows that a single empty id is accepted.
             m.components[0].component_id = "";
             m.components.push_back(fixture::component("", "other"));
         },
         "tree has duplicate component identities"},
        {"one empty id passes identities", [&](RuntimeManifest& m) { body(m).component_id = ""; }, nullptr},
        {"region role in other case",
         [](RuntimeManifest& m) { m.regions.push_back(fixture::region("r", "Hurt", "body")); },
         "tree has invalid authored Regions"},
        {"unknown geometry source",
         [](RuntimeManifest& m) {
             // Role and source component are valid here, which leaves the geometry source as the
             // one fault.
             m.regions.push_back(fixture::region("r", "hurt", "body"));
             m.regions[0].geometry_source = "mesh";
         },
         "tree has invalid authored Regions"},
        {"component region naming nothing passes",
         [](RuntimeManifest& m) { m.regions.push_back(fixture::region("r", "hurt", "nowhere")); }, nullptr},
        {"authored index out of range",
         [](RuntimeManifest& m) {
             // Three vertices allow indices 0 to 2, so 3 is the smallest index that is out of
             // range. The next row is the same triangle with 2 and passes.
             m.regions.push_back(
                 fixture::authored_region("r", "collision", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 3}));
         },
         "tree has invalid authored Regions"},
        {"authored triangle",
         [](RuntimeManifest& m) {
             m.regions.push_back(
                 fixture::authored_region("r", "collision", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}));
         },
         nullptr},
        {"duplicate region names",
         [](RuntimeManifest& m) {
             // The ids differ and the names are then made equal, so names have to be unique in
             // their own right.
             m.regions.push_back(fixture::region("r1", "hurt", "body"));
             m.regions.push_back(fixture::region("r2", "hurt", "body"));
             m.regions[1].name = "r1";
         },
         "tree has invalid authored Regions"},
        {"no corners", [&](RuntimeManifest& m) { body(m).projection_depth_corners.reset(); },
         "body is missing projection-depth Corner Points"},
        {"reference without corners",
         [&](RuntimeManifest& m) {
             body(m).projection_depth_corners.reset();
             // A source asset key makes the component a reference, and a reference may go without
             // corner points of its own.
             body(m).source_asset_key = "orb";
         },
         nullptr},
        {"duplicate corner ids",
         [&](RuntimeManifest& m) {
             // The positions differ, so it is the repeated id that is refused.
             body(m).projection_depth_corners = {{"c", {0, 0}}, {"c", {1, 0}}};
         },
         "body has invalid projection-depth Corner Points"},
        {"infinite corner",
         [&](RuntimeManifest& m) {
             body(m).projection_depth_corners = {{"c", {kInf, 0}}};
         },
         "body has invalid projection-depth Corner Points"},
        {"scale -0.0",
         [&](RuntimeManifest& m) {
             // Negative zero compares equal to zero, so a test against zero catches it as well.
             // The row below shows that a negative scale, which mirrors, is allowed.
             body(m).local_transform.scale = {1.0f, -0.0f};
         },
         "body has invalid transform data"},
        {"negative scale",
         [&](RuntimeManifest& m) {
             body(m).local_transform.scale = {-2.0f, 1.0f};
         },
         nullptr},
        {"NaN rotation", [&](RuntimeManifest& m) { body(m).local_transform.rotation_radians = kNaN; },
         "body has invalid transform data"},
        {"infinite local pivot",
         [&](RuntimeManifest& m) {
             // With no component pivot set, the local pivot is the one checked.
             body(m).local_pivot = Point{kInf, 0};
         },
         "body has invalid transform data"},
        {"component pivot hides local pivot",
         [&](RuntimeManifest& m) {
             // Once a component pivot is set, the infinite local pivot is no longer looked at and
             // the component passes.
             body(m).local_pivot = Point{kInf, 0};
             body(m).component_pivot = Point{0, 0};
         },
         nullptr},
        {"self parent", [&](RuntimeManifest& m) { body(m).parent_component_id = "body"; }, nullptr},
        {"unknown parent", [&](RuntimeManifest& m) { body(m).parent_component_id = "torso"; },
         "body has an unknown parent"},
        {"4 indices",
         [&](RuntimeManifest& m) {
             // All four indices are in range for the square; the fault is that four is no multiple
             // of three.
             body(m).mesh->indices = {0, 1, 2, 3};
         },
         "body has invalid mesh geometry"},
        {"NaN vertex", [&](RuntimeManifest& m) { body(m).mesh->vertices.back().y = -kNaN; },
         "body has invalid mesh geometry"},
        {"infinite vertex", [&](RuntimeManifest& m) { body(m).mesh->vertices.front().x = -kInf; },
         "body has invalid mesh geometry"},
        {"largest finite vertex",
         [&](RuntimeManifest& m) {
             // Extreme but finite values must pass. A check that subtracted the two coordinates
             // would overflow to infinity and wrongly refuse them.
             body(m).mesh->vertices.front() = {-std::numeric_limits<float>::max(),
                                               std::numeric_limits<float>::max()};
         },
         nullptr},
        {"closed region role checked before geometry",
         [&](RuntimeManifest& m) {
             // Role and geometry are both wrong, and the role is the one reported.
             body(m).closed_region_mesh = RuntimeRegionMesh{"closed", {}, {}};
         },
         "body has an invalid closed region role"},
        {"closed region without vertices",
         [&](RuntimeManifest& m) {
             // With the role right, the empty geometry that the previous row hid comes to light.
             body(m).closed_region_mesh = RuntimeRegionMesh{"closed_contour_region", {}, {}};
         },
         "body has invalid mesh geometry"},
        {"stroke width 0",
         [&](RuntimeManifest& m) {
             // The outline is switched off and has no geometry, so the width is the one fault:
             // even a disabled outline needs a width above zero.
             body(m).contour_stroke_mesh = RuntimeStrokeMesh{false, 0.0f, {}, {}, {}};
         },
         "body has an invalid contour stroke width"},
        {"stroke width -1",
         [&](RuntimeManifest& m) {
             body(m).contour_stroke_mesh = RuntimeStrokeMesh{false, -1.0f, {}, {}, {}};
         },
         "body has an invalid contour stroke width"},
        {"stroke width inf",
         [&](RuntimeManifest& m) {
             // Infinity is greater than zero, so the check for a positive width alone would accept
             // it.
             body(m).contour_stroke_mesh = RuntimeStrokeMesh{false, kInf, {}, {}, {}};
         },
         "body has an invalid contour stroke width"},
        {"disabled outline, empty band",
         [&](RuntimeManifest& m) {
             // Switched off and without geometry, a stroke is valid as long as its width is.
             body(m).contour_stroke_mesh = RuntimeStrokeMesh{false, 0.02f, {}, {}, {}};
         },
         nullptr},
        {"disabled outline with geometry",
         [&](RuntimeManifest& m) {
             // A single vertex is already too much for a disabled outline.
             body(m).contour_stroke_mesh = RuntimeStrokeMesh{false, 0.02f, {{0, 0}}, {}, {}};
         },
         "body has a disabled outline with geometry"},
        {"outline without band",
         [&](RuntimeManifest& m) {
             // Differs from the accepted disabled row just in the flag: once switched on, the
             // outline has to bring its geometry.
             body(m).contour_stroke_mesh = RuntimeStrokeMesh{true, 0.02f, {}, {}, {}};
         },
         "body has invalid mesh geometry"},
        {"duplicate frame roles",
         [](RuntimeManifest& m) {
             m.attachment_frames = {fixture::frame("grip_primary", {0, 0}),
                                    fixture::frame("grip_primary", {1, 0})};
             // The fixture derives the frame id from the role, so one id is changed to leave the
             // role as the only duplicate.
             m.attachment_frames[1].frame_id = "other";
         },
         "tree has invalid attachment frames"},
        {"NaN frame rotation",
         [](RuntimeManifest& m) {
             m.attachment_frames = {fixture::frame("grip_primary", {0, 0})};
             m.attachment_frames[0].asset_transform.rotation_radians = kNaN;
         },
         "tree has invalid attachment frames"},
    };
    for (const Case& c : cases) {
        // A fresh manifest for each row. Its key "tree" opens the messages about the whole asset,
        // while faults of a component open with the component's name.
        RuntimeManifest m = fixture::manifest("tree");
        c.mutate(m);
        auto result = validate_asset_contents(m);
        // The valid rows print the error text if validation refuses them after all; the others
        // stop before reading an error that is not there.
        if (c.message == nullptr) {
            EXPECT_TRUE(result) << c.what << ": " << result.error().text();
        } else {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error().text(), c.message) << c.what;
        }
    }
}

TEST(ValidateAssetContents, ChecksRunInOrderAndComponentsInListOrder) {
    RuntimeManifest m = fixture::manifest("tree");
    m.components.push_back(fixture::component("leaf"));
    // Two indices form no triangle. A pass over all meshes before the transforms would report
    // "leaf" first.
    m.components[1].mesh->indices = {0, 1};                // a later component's mesh fault
    m.components[0].local_transform.scale = {0.0f, 1.0f};  // an earlier component's transform fault
    m.attachment_frames = {fixture::frame("", {0, 0})};    // a fault of a later step
    // Of the three faults, the one in the first component wins over both the later component and
    // the frames.
    EXPECT_EQ(validate_asset_contents(m).error().text(), "body has invalid transform data");
    // Adds a region with an empty id and name while the other faults stay in place, so the changed
    // message comes from the order of the steps.
    m.regions.push_back(fixture::region("", "hurt", "body"));  // regions come before components
    EXPECT_EQ(validate_asset_contents(m).error().text(), "tree has invalid authored Regions");
}

TEST(AttachmentFrame, FindsTheOneFrameOfARole) {
    RuntimeManifest m = fixture::manifest("hammer");
    EXPECT_EQ(attachment_frame(m, "grip_primary").error().text(),
              "hammer is missing attachment frame grip_primary");
    // The wanted frame stands second, so returning the first frame of the list would fail the
    // position check below.
    m.attachment_frames = {fixture::frame("reach_limit_primary", {5, 0}),
                           fixture::frame("grip_primary", {1, 0})};
    auto found = attachment_frame(m, "grip_primary");
    ASSERT_TRUE(found);
    // Read before the next frame is added, because growing the vector may move its elements and
    // leave earlier pointers into it dangling.
    EXPECT_EQ((*found)->asset_transform.position, Point(1, 0));
    // Same role at another position: the lookup refuses to choose between them instead of
    // returning the first.
    m.attachment_frames.push_back(fixture::frame("grip_primary", {2, 0}));
    EXPECT_EQ(attachment_frame(m, "grip_primary").error().text(),
              "hammer has duplicate attachment frame grip_primary");
}

TEST(ContentErrorForms, DisplayIsTheTextAndDebugQuotesIt) {
    // Covers a quote, a backslash, a newline and a control character. The hex escape has to stay
    // last, since it would swallow hex digits that follow it.
    const ContentError error("bad \"key\" \\ here\n\x01");
    EXPECT_EQ(error.text(), "bad \"key\" \\ here\n\x01");
    EXPECT_EQ(error.debug(), R"(ContentError("bad \"key\" \\ here\n\u{1}"))");
    std::ostringstream out;
    // Streaming has to give the plain text and not the quoted debug form.
    out << error;
    EXPECT_EQ(out.str(), error.text());
}

}  // namespace
