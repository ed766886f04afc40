// The hammer visual: depth slabs, attachment layers and transforms, frame lookups and the built tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "engine/ecs/ecs.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/visibility.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/tessary/hammer_presentation_state.hpp"
#include "zandrel_client/tessary/hammer_visual.hpp"

namespace {

using namespace tessary_fixtures;
using namespace zandrel_client::tessary;
using zandrel_client::projection::ProjectionDepthMaterial;
using zandrel_client::projection::ProjectionDepthMaterial2d;
using zandrel_content::manifest::RuntimeAttachmentFrame;
using Quad = std::array<std::uint32_t, 6>;

// Checks how a hammer is built from two manifests, from its parts up to the whole tree. Plain
// functions come first: depth_slab thickens a flat fill, the layer functions place the weapon
// behind or in front of the character, and the attachment transforms put the grip on the socket.
// spawn_hammer_visual then combines them through queued commands, so the tests flush the world
// before they look at it. side_quads reads a slab's walls as a set, skipping the two faces that
// come first with three indices per triangle each, so the order of the walls does not matter.
std::set<Quad> side_quads(const engine::Mesh& slab, std::size_t triangles) {
    std::set<Quad> quads;
    for (std::size_t i = triangles * 6; i + 6 <= slab.indices.size(); i += 6) {
        Quad q;
        std::copy_n(slab.indices.begin() + static_cast<std::ptrdiff_t>(i), 6, q.begin());
        quads.insert(q);
    }
    return quads;
}

TEST(HammerSlab, ExtrudesTheFillAndWallsOnlyOuterEdges) {
    const std::vector<glm::vec2> triangle{{0, 0}, {1, 0}, {0, 1}};
    // The vertices are doubled, first the copy at −0.12 and then the one at +0.12, half the depth
    // each way, so vertex i has its partner at i + 3.
    const engine::Mesh slab = depth_slab(triangle, std::vector<std::uint32_t>{0, 1, 2}, 0.24f);
    ASSERT_EQ(slab.positions.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(slab.positions[i].z, i < 3 ? -0.12f : 0.12f);
    // The second face lists its triangle the other way round, 3, 5, 4, so that the two faces look
    // outwards on opposite sides.
    EXPECT_EQ(std::vector<std::uint32_t>(slab.indices.begin(), slab.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 4}));
    // An edge from a to b becomes the wall a, b, b + 3, a, b + 3, a + 3: the edge 0 to 1 gives {0,
    // 1, 4, 0, 4, 3}.
    EXPECT_EQ(side_quads(slab, 1),
              (std::set<Quad>{{0, 1, 4, 0, 4, 3}, {1, 2, 5, 1, 5, 4}, {2, 0, 3, 2, 3, 5}}));
    EXPECT_EQ(slab.uvs[0], slab.uvs[3]);  // the paper ignores depth

    const std::vector<glm::vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const engine::Mesh two = depth_slab(square, std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 9}, -1.0f);
    EXPECT_EQ(side_quads(two, 2).size(), 4u);  // the shared diagonal gets no wall; the stray index is ignored
    // A negative depth counts as zero: both faces fall together in the plane instead of changing
    // sides.
    for (const glm::vec3& p : two.positions) EXPECT_EQ(p.z, 0.0f);
}

TEST(HammerLayers, PutTheHammerOneStepBehindAndInFrontOfTheCharacter) {
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // Child layers add to their parent's, so inner lies at 4 + 3 = 7, the highest layer of that
    // character.
    RuntimeComponent holder = component("holder", 4, false);
    holder.source_components = {component("inner", 3)};
    struct Case {
        const char* what;
        std::vector<RuntimeComponent> character, weapon;
        float resting, attacking;
    };
    // A layer step is 0.01. Resting is the lowest character layer less the weapon's layer less
    // one, attacking the highest less the weapon's plus one. With the nested holder and a weapon
    // at 1 that is 0 − 1 − 1 = −2 and 7 − 1 + 1 = 7. In the last case the resting sum would pass
    // the 32-bit range, and it stops at the limit instead of wrapping round to the front.
    const std::vector<Case> cases{
        {"layers 0 to 4 against 0",
         {component("a", 0), component("b", 2), component("c", 4)},
         {component("h", 0), component("g", 0)},
         -0.01f,
         0.05f},
        {"nested layers add", {component("a", 0), holder}, {component("h", 1)}, -0.02f, 0.07f},
        {"no components", {}, {}, -0.01f, 0.01f},
        {"saturated",
         {component("a", lowest), component("b", highest)},
         {component("h", 1)},
         static_cast<float>(lowest) * 0.01f,
         static_cast<float>(highest) * 0.01f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(resting_attached_weapon_layer(c.character, c.weapon), c.resting) << c.what;
        EXPECT_FLOAT_EQ(attacking_attached_weapon_layer(c.character, c.weapon), c.attacking) << c.what;
    }
}

RuntimeAttachmentFrame frame(const char* role, glm::vec2 position, float rotation = 0.0f) {
    // Name and role differ on purpose: the errors expected below quote the role, so a lookup by
    // name would not find these frames.
    return {std::string(role) + "_frame", role, {position, rotation}};
}

RuntimeManifest hammer_manifest() {
    // One component for each rule of the build: a handle with its own depth, a head with an
    // outline, a name that is just the beginning of "head", and a decal whose nested component
    // must not be drawn.
    RuntimeComponent handle = component("handle", 0);
    handle.projection_depth_meters = 0.1f;
    RuntimeComponent head = parented(component("head_block", 0), "handle");
    head.contour_stroke_mesh = square_outline();
    RuntimeComponent short_name = component("hea", 0);
    RuntimeComponent decal = component("decal", 0, false);
    decal.source_components = {component("sticker", 0)};
    RuntimeManifest m = manifest("hammer", {handle, head, short_name, decal});
    // Positions from the asset's own origin. The visual stores them from the primary grip, so 1.5
    // and 2.367 become 0.5 and 1.367.
    m.attachment_frames = {frame("grip_primary", {0.0f, 1.0f}), frame("grip_secondary", {0.0f, 1.5f}),
                           frame("attack_point_primary", {0.0f, 2.367f})};
    return m;
}

RuntimeManifest hammerer_manifest() {
    // Layers 0 and 4 against a hammer at 0 give the −0.01 and 0.05 expected of the built visual.
    RuntimeManifest m = manifest("hammerer", {component("body", 0), component("arm", 4)});
    m.asset_pivot = {0.0f, 0.5f};
    m.attachment_frames = {frame("weapon_socket_primary", {0.3f, 0.6f}, 0.5f)};
    return m;
}

TEST(HammerAttachment, HoldsTheGripAtTheSocket) {
    const auto [rest, grip] = hammer_attachment_transforms(frame("weapon_socket_primary", {0.3f, 0.6f}, 0.5f),
                                                           frame("grip", {0, 1}), -0.01f);
    // The rest transform carries the socket's position and turn, with the layer as z. The grip
    // transform moves the grip's own point back to the origin, so the two together put the grip on
    // the socket.
    EXPECT_EQ(rest.translation, glm::vec3(0.3f, 0.6f, -0.01f));
    EXPECT_NEAR(glm::angle(rest.rotation), 0.5f, 1e-6f);
    EXPECT_EQ(grip.translation, glm::vec3(0.0f, -1.0f, 0.0f));

    // A turned grip: its own position lands on the origin.
    const auto [unused, turned] =
        hammer_attachment_transforms(frame("s", {0, 0}), frame("g", {1, 2}, 1.0f), 0.0f);
    // Negating (1, 2) is enough just for an unturned grip; with a turn the translation has to undo
    // the rotated position.
    const glm::vec3 origin = turned.translation + turned.rotation * glm::vec3(1.0f, 2.0f, 0.0f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
}

TEST(HammerAttachment, FramesMustBeThereOnce) {
    RuntimeManifest without_second = hammer_manifest();
    // The second frame is grip_secondary, which the error has to name.
    without_second.attachment_frames.erase(without_second.attachment_frames.begin() + 1);
    RuntimeManifest two_sockets = hammerer_manifest();
    // At another position than the first, so picking either one would move the hammer without a
    // word; the build has to refuse instead.
    two_sockets.attachment_frames.push_back(frame("weapon_socket_primary", {1, 1}));
    struct Case {
        RuntimeManifest character, hammer;
        const char* error;
    };
    for (const Case& c :
         {Case{hammerer_manifest(), without_second, "hammer is missing attachment frame grip_secondary"},
          Case{two_sockets, hammer_manifest(),
               "hammerer has duplicate attachment frame weapon_socket_primary"}}) {
        engine::World world;
        engine::AssetStore<engine::Mesh> meshes;
        engine::AssetStore<ProjectionDepthMaterial> materials;
        auto commands = world.commands();
        const engine::Entity owner = world.spawn(), pivot = world.spawn();
        // Counted after the owner and the pivot exist, so that any further entity comes from the
        // build.
        const std::size_t before = world.entity_count();
        const auto built =
            spawn_hammer_visual(commands, owner, pivot, c.character, c.hammer, {meshes, materials});
        // Commands take effect at the flush. Without it a half-built hammer would still be queued
        // and the entity count would prove nothing.
        world.flush();
        ASSERT_FALSE(built) << c.error;
        EXPECT_EQ(built.error().text(), c.error);
        EXPECT_EQ(world.entity_count(), before);
        // The frames are checked before materials are made, so a refused build leaves none behind
        // in the store.
        EXPECT_EQ(materials.size(), 0u);
    }
}

TEST(HammerAttachment, BuildsFacesSlabsAndOutlinesWithTheirMaterials) {
    engine::World world;
    engine::AssetStore<engine::Mesh> meshes;
    engine::AssetStore<ProjectionDepthMaterial> materials;
    auto commands = world.commands();
    const engine::Entity owner = world.spawn(), pivot = world.spawn();
    ASSERT_TRUE(spawn_hammer_visual(commands, owner, pivot, hammerer_manifest(), hammer_manifest(),
                                    {meshes, materials}));
    world.flush();

    const engine::Entity root = world.get<engine::Children>(pivot)->entities.at(0);
    const auto* visual = world.get<HammerVisual>(root);
    ASSERT_NE(visual, nullptr);
    ASSERT_TRUE(world.has<HammerPresentationState>(root));
    // The pose code keeps its memory in this component, so a new hammer has to start without a
    // phase, facing or recovery from elsewhere.
    EXPECT_EQ(*world.get<HammerPresentationState>(root), HammerPresentationState{});
    EXPECT_EQ(visual->owner, owner);
    EXPECT_FLOAT_EQ(visual->resting_layer, -0.01f);
    EXPECT_FLOAT_EQ(visual->attacking_layer, 0.05f);
    EXPECT_NEAR(visual->attack_point.y, 1.367f, 1e-6f);
    EXPECT_NEAR(visual->secondary_grip.y, 0.5f, 1e-6f);
    EXPECT_EQ(visual->character_pivot, glm::vec2(0.0f, 0.5f));
    // Three filled components (the decal's sticker is not drawn) and one outline.
    EXPECT_EQ(visual->attacking_parts.size(), 3u);
    // The resting parts are three faces and the head's outline, the attacking parts three slabs.
    // With a material of its own for each part that makes 4 + 3 = 7.
    EXPECT_EQ(visual->resting_parts.size(), 4u);
    ASSERT_EQ(visual->materials.size(), 7u);

    // The parts follow the manifest's order, so index 1 is the head and the others take the
    // handle's colour.
    const auto side_colour = [&](std::size_t part) {
        const auto* m =
            materials.get(world.get<ProjectionDepthMaterial2d>(visual->attacking_parts[part])->material);
        return engine::Colour{m->color.r, m->color.g, m->color.b, m->color.a};
    };
    EXPECT_EQ(side_colour(0), engine::Colour::srgb(0.34f, 0.18f, 0.08f));  // handle
    EXPECT_EQ(side_colour(1), engine::Colour::srgb(0.42f, 0.46f, 0.52f));  // head_block
    EXPECT_EQ(side_colour(2), engine::Colour::srgb(0.34f, 0.18f, 0.08f));  // "hea" is too short
    // A new hammer starts at rest: the slabs wait hidden until a swing needs them.
    for (const engine::Entity e : visual->attacking_parts)
        EXPECT_EQ(*world.get<engine::Visibility>(e), engine::Visibility::Hidden);
    for (const engine::Entity e : visual->resting_parts)
        EXPECT_EQ(*world.get<engine::Visibility>(e), engine::Visibility::Visible);

    const auto* face =
        materials.get(world.get<ProjectionDepthMaterial2d>(visual->resting_parts[0])->material);
    EXPECT_EQ(face->texture, zandrel_client::kPaperTexture);
    EXPECT_FLOAT_EQ(face->presentation_layer, -0.01f);
    // Taken from the handle's own depth in the manifest.
    EXPECT_FLOAT_EQ(face->projection_depth_meters, 0.1f);
    // The outline comes right after the face it belongs to: handle, head, head outline. Its
    // authored layer is a tenth of a layer step above the head's 0, enough to draw it over the
    // face without reaching the next layer.
    const auto* outline =
        materials.get(world.get<ProjectionDepthMaterial2d>(visual->resting_parts[2])->material);
    EXPECT_FLOAT_EQ(outline->authored_layer, 0.001f);
}

}  // namespace
