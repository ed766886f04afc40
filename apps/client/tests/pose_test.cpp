// Pupils following the gaze, bodies mirrored to their facing, and the tilt, spin and shrink of downed and
// dying characters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "pose_support.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/pose/pose.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace {

using namespace pose_test;
using namespace zandrel_client;
using tessary::AuthoredFacing;
using tessary::CharacterVisual;
using tessary::CharacterVisualOrientation;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::life::DeathConfirmationState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::status::StatusEffectState;

// A visual reduced to what the poses read: an orientation node and two outlines.
struct BareVisual {
    engine::Entity character;
    engine::Entity orientation;
    std::vector<engine::Entity> outlines;
};

// The visual has no meshes. The starting x scale is a parameter because it carries the mirroring,
// and because an unusual value shows later whether a system wrote to it.
BareVisual bare_visual(engine::World& world, AuthoredFacing facing, glm::vec2 pivot, float x_scale = 1.0f) {
    engine::Transform t;
    t.scale.x = x_scale;
    BareVisual v;
    v.orientation = world.spawn_with(t, CharacterVisualOrientation{});
    v.outlines = {world.spawn_with(engine::Visibility::Visible),
                  world.spawn_with(engine::Visibility::Visible)};
    v.character = world.spawn_with(CharacterVisual{v.outlines, v.orientation, pivot, facing});
    return v;
}

TEST(PoseFacing, MirrorsOnlyDrawingsWithASide) {
    struct Case {
        BodyFacing facing;
        AuthoredFacing authored;
        float x_scale;  // 0.5: nothing written
    };
    // With a left or right drawing, the scale is -1 when the facing names the opposite side and 1
    // otherwise. Neutral, top and down drawings have no side to mirror, so even a Left or Right
    // facing leaves them alone.
    const Case cases[] = {
        {BodyFacing::Authored, AuthoredFacing::left, 1.0f},
        {BodyFacing::Authored, AuthoredFacing::right, 1.0f},
        {BodyFacing::Left, AuthoredFacing::left, 1.0f},
        {BodyFacing::Left, AuthoredFacing::right, -1.0f},
        {BodyFacing::Right, AuthoredFacing::left, -1.0f},
        {BodyFacing::Right, AuthoredFacing::right, 1.0f},
        {BodyFacing::Left, AuthoredFacing::neutral, 0.5f},
        {BodyFacing::Right, AuthoredFacing::top, 0.5f},
        {BodyFacing::Authored, AuthoredFacing::down, 0.5f},
    };
    PoseApp f;
    f.app.add_systems(engine::Update, engine::system<pose::apply_body_facing>());
    std::vector<BareVisual> visuals;
    for (const Case& c : cases) {
        // No system result equals the starting 0.5, so finding it again proves that nothing was
        // written. The 0.7 in y likewise shows that facing changes x only.
        visuals.push_back(bare_visual(f.world(), c.authored, {0.0f, 0.0f}, 0.5f));
        f.world().insert(visuals.back().character, c.facing);
        f.world().get_mut<engine::Transform>(visuals.back().orientation)->scale.y = 0.7f;
    }
    // An orientation entity without its marker is not touched.
    BareVisual unmarked = bare_visual(f.world(), AuthoredFacing::right, {0.0f, 0.0f}, 0.5f);
    // With the marker this visual would turn to -1, since it is drawn facing right and faces left.
    // Keeping 0.5 shows that the marker is required.
    f.world().remove<CharacterVisualOrientation>(unmarked.orientation);
    f.world().insert(unmarked.character, BodyFacing::Left);
    f.frame();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& t = *f.world().get<engine::Transform>(visuals[i].orientation);
        EXPECT_EQ(t.scale.x, cases[i].x_scale) << "case " << i;
        EXPECT_EQ(t.scale.y, 0.7f) << "case " << i;
    }
    EXPECT_EQ(f.world().get<engine::Transform>(unmarked.orientation)->scale.x, 0.5f);
}

// For rotations about z alone. The result can lie anywhere within ±2π, so equal rotations may
// differ here by a full turn, and comparisons of large angles have to wrap.
float angle_of(const glm::quat& q) { return 2.0f * std::atan2(q.z, q.w); }

TEST(PoseStatus, TiltSpinAndShrinkAboutTheBodyPivot) {
    const auto& life = embedded_rules().life;
    // The held counts below are ticks, so their expected angles depend on this rate: 120 ticks are
    // 2 s only at 60 per second.
    ASSERT_EQ(embedded_rules().ticks_per_second, 60u);
    constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
    // In radians these are about 2.5133 per second and 5.6549 per second squared, the numbers used
    // in the worked case below.
    EXPECT_NEAR(life.death_confirmation_initial_radians_per_second, 144.0f * kDeg, 1e-4f);
    EXPECT_NEAR(life.death_confirmation_radians_per_second_squared, 324.0f * kDeg, 1e-4f);

    // An empty optional means that the component is not inserted at all, which differs from a
    // present one with zero counters. sx is the signed x scale and s the y scale, so a mirrored
    // body has sx = -s.
    struct Case {
        const char* name;
        std::optional<CharacterLifeState> life;
        std::optional<StatusEffectState> status;
        std::optional<std::uint32_t> held;
        float x_scale;
        float angle;
        float sx;
        float s;
        engine::Visibility outlines;
    };
    const auto V = engine::Visibility::Visible;
    const auto H = engine::Visibility::Hidden;
    // The tilt is 14° or 0.2443461 rad, positive for knocked down or stunned and negative for
    // reviving or dead. Held ticks add spin only while confirming: the 30 and 400 ticks of the
    // alive and reviving cases change nothing. Counters after the first two do not tilt, and a
    // mirrored body stays mirrored throughout.
    const Case cases[] = {
        {"no state", std::nullopt, std::nullopt, std::nullopt, 1.0f, 0.0f, 1.0f, 1.0f, V},
        {"alive, counters 0", CharacterLifeState::Alive, StatusEffectState{}, 30u, 1.0f, 0.0f, 1.0f, 1.0f, V},
        {"knocked down", CharacterLifeState::Alive, StatusEffectState{5, 0, 0, 0, 0}, std::nullopt, 1.0f,
         0.2443461f, 0.9f, 0.9f, H},
        {"stunned, mirrored", std::nullopt, StatusEffectState{0, 3, 0, 0, 0}, std::nullopt, -1.0f, 0.2443461f,
         -0.9f, 0.9f, H},
        {"silenced only", CharacterLifeState::Alive, StatusEffectState{0, 0, 9, 9, 9}, std::nullopt, -1.0f,
         0.0f, -1.0f, 1.0f, V},
        {"reviving", CharacterLifeState::Reviving, std::nullopt, 400u, 1.0f, -0.2443461f, 0.9f, 0.9f, H},
        {"dead, no confirmation", CharacterLifeState::Dead, std::nullopt, std::nullopt, 1.0f, -0.2443461f,
         0.9f, 0.9f, H},
        // 2 s held: ½ · 5.6549 · 4 + 2.5133 · 2 − 0.2443
        {"confirming 2 s", CharacterLifeState::DeathConfirming, std::nullopt, 120u, -1.0f, 16.0919f, -0.9f,
         0.9f, H},
    };
    const glm::vec2 pivot{0.3f, 0.5f};
    PoseApp f;
    f.world().insert_resource(life);
    f.app.add_systems(engine::PostUpdate, engine::system<pose::apply_character_status_presentation>());
    // Records which outlines were marked changed in a frame, so that the second frame below can
    // show that unchanged visibility is not written again.
    f.watch<engine::Visibility>();
    std::vector<BareVisual> visuals;
    for (const Case& c : cases) {
        visuals.push_back(bare_visual(f.world(), AuthoredFacing::right, pivot, c.x_scale));
        const engine::Entity e = visuals.back().character;
        if (c.life) f.world().insert(e, *c.life);
        if (c.status) f.world().insert(e, *c.status);
        if (c.held) f.world().insert(e, DeathConfirmationState{*c.held});
    }
    f.frame();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto& t = *f.world().get<engine::Transform>(visuals[i].orientation);
        // The expected spin of 16.0919 rad is more than two full turns, which a quaternion cannot
        // tell from -2.7577. Both the expected angle and the difference are wrapped, so that a gap
        // of a whole turn counts as equal.
        const float wrapped = std::remainder(c.angle, 2.0f * std::numbers::pi_v<float>);
        EXPECT_NEAR(std::remainder(angle_of(t.rotation) - wrapped, 2.0f * std::numbers::pi_v<float>), 0.0f,
                    2e-3f)
            << c.name;
        EXPECT_FLOAT_EQ(t.scale.x, c.sx) << c.name;
        EXPECT_FLOAT_EQ(t.scale.y, c.s) << c.name;
        // The body pivot stays where it is under the node's own transform.
        const glm::vec3 moved = t.translation + t.rotation * (t.scale * glm::vec3{pivot, 0.0f});
        EXPECT_NEAR(moved.x, pivot.x, 1e-5f) << c.name;
        EXPECT_NEAR(moved.y, pivot.y, 1e-5f) << c.name;
        for (const engine::Entity o : visuals[i].outlines)
            EXPECT_EQ(*f.world().get<engine::Visibility>(o), c.outlines) << c.name;
    }

    // A second frame with the same states marks no outline changed; a recovered character stands again.
    f.world().insert(visuals[2].character, StatusEffectState{});
    f.frame();
    const auto& changed = f.changed<engine::Visibility>();
    // Exactly the two outlines of the recovered character. The outlines that stay hidden or
    // visible must not be marked, or each frame would report changes where there are none.
    EXPECT_EQ(changed.size(), 2u);
    for (const engine::Entity o : visuals[2].outlines)
        EXPECT_NE(std::find(changed.begin(), changed.end(), o), changed.end());
    const auto& stood = *f.world().get<engine::Transform>(visuals[2].orientation);
    // Standing up has to undo the whole pose: a leftover translation would shift the body although
    // scale and angle are back to normal.
    EXPECT_EQ(stood.scale, glm::vec3(1.0f));
    EXPECT_NEAR(angle_of(stood.rotation), 0.0f, 1e-6f);
    EXPECT_NEAR(stood.translation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(stood.translation.y, 0.0f, 1e-6f);
}

TEST(PoseStatus, TheNodeTurnsAndShrinksAboutTheBodyPivot) {
    struct Case {
        float angle, scale;
        glm::vec2 pivot;
        float current_x_scale;
        glm::vec3 translation;
        glm::vec3 node_scale;
    };
    // The translation is the pivot minus its scaled and turned image. First case: 0.5 - 0.9 · 0.5
    // = 0.05. Mirrored: 0.4 + 0.9 · 0.4 = 0.76. A quarter turn takes (0, 0.5) to (-0.5, 0), which
    // leaves (0.5, 0.5). The current x scale gives only its sign, and negative zero counts as
    // mirrored.
    const Case cases[] = {
        {0.0f, 0.9f, {0.0f, 0.5f}, 1.0f, {0.0f, 0.05f, 0.25f}, {0.9f, 0.9f, 1.0f}},
        {0.0f, 0.9f, {0.4f, 0.0f}, -1.0f, {0.76f, 0.0f, 0.25f}, {-0.9f, 0.9f, 1.0f}},
        {std::numbers::pi_v<float> / 2.0f,
         1.0f,
         {0.0f, 0.5f},
         -0.0f,
         {0.5f, 0.5f, 0.25f},
         {-1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const auto t = pose::status_transform({c.angle, c.scale, false}, c.pivot, c.current_x_scale, 0.25f);
        EXPECT_NEAR(t.translation.x, c.translation.x, 1e-6f) << c.angle << " " << c.current_x_scale;
        EXPECT_NEAR(t.translation.y, c.translation.y, 1e-6f) << c.angle << " " << c.current_x_scale;
        // The depth passed in comes back unchanged, so posing does not alter the drawing's place
        // among the layers.
        EXPECT_EQ(t.translation.z, c.translation.z);
        EXPECT_EQ(t.scale, c.node_scale) << c.angle << " " << c.current_x_scale;
    }
}

// A character with one eye, spawned through the real visual builder, under a placed root.
struct EyeFixture {
    PoseApp f;
    engine::Entity root;
    engine::Entity pupil;

    EyeFixture() {
        using namespace tessary_fixtures;
        RuntimeComponent eye = component("eye_left", 2);
        eye.contour_stroke_mesh = square_outline();
        // A unit square cut into two triangles is the area of the eye to which the pupil is
        // clipped when it moves.
        eye.closed_region_mesh = zandrel_content::manifest::RuntimeRegionMesh{
            "eye", square(0, 0, 1, 1).vertices, {0, 1, 2, 0, 2, 3}};
        eye = at(eye, {0.5f, 1.0f});
        zandrel_content::manifest::RuntimeContent content;
        const auto id = *zandrel_content::manifest::CharacterId::from_text("golem");
        content.character_manifests.emplace(id, manifest("golem", {eye}));
        const tessary::CharacterAssetLibrary library{std::move(content), 0.2f, 0.05f, 1.0f, 0.5f};

        // Away from the origin, so that a mix-up of world and local coordinates would show in the
        // pupil's position.
        root = f.world().spawn_with(engine::Transform::from_xyz(3.0f, 4.0f, 0.0f));
        auto& w = f.world();
        EXPECT_TRUE(pose_scene::spawn_visual(w, root, "golem", library));
        // The manifest has a single eye, so the loop finds at most one pupil. If the visual has
        // none, the entity stays null.
        for (auto [e, p] : w.query<engine::Entity, const eyes::EyePupil&>()) pupil = e;
        // No frame runs inside the constructor, so a new fixture still shows the pupil where the
        // builder put it, before any gaze is applied.
        f.app.add_systems(engine::PostUpdate, engine::system<pose::apply_eye_gaze>());
        f.watch<engine::Transform>();
    }
    engine::World& world() { return f.world(); }
    glm::vec3 translation() { return world().get<engine::Transform>(pupil)->translation; }
    const engine::AssetHandle<engine::Mesh>& mesh() { return world().get<engine::Mesh2d>(pupil)->mesh; }
    // The store's version of this mesh serves as a write counter: the tests compare it to tell a
    // recut from a frame that left the mesh alone.
    std::uint64_t mesh_version() {
        return f.resource<engine::AssetStore<engine::Mesh>>().version(mesh().id());
    }
    bool pupil_changed() {
        const auto& c = f.changed<engine::Transform>();
        return std::find(c.begin(), c.end(), pupil) != c.end();
    }
    const eyes::EyePupil& eye_pupil() { return *world().get<eyes::EyePupil>(pupil); }
};

TEST(PoseGaze, AMovedPupilIsRecutOnceAndAStillOneIsLeftAlone) {
    EyeFixture e;
    ASSERT_FALSE(e.pupil.is_null());
    const glm::vec3 rest = e.translation();
    // The gaze belongs to the root, not to the pupil, which has to find it through its owner.
    e.world().insert(e.root, GazeDirection{1.0f, 0.0f});
    const std::uint64_t before = e.mesh_version();
    e.f.frame();
    EXPECT_EQ(e.mesh_version(), before + 1);
    EXPECT_GT(e.translation().x, rest.x + 0.05f);
    EXPECT_NEAR(e.translation().y, rest.y, 1e-5f);
    EXPECT_EQ(e.translation().z, rest.z);
    const auto* mesh = e.f.resource<engine::AssetStore<engine::Mesh>>().get(e.mesh());
    ASSERT_NE(mesh, nullptr);
    // Cuts the pupil again at the place it has now reached. Equal positions show that the mesh was
    // clipped for the new place and not for the one before.
    const auto expected =
        tessary::pupil_mesh(e.eye_pupil().clipped_geometry({e.translation().x, e.translation().y}));
    EXPECT_EQ(mesh->positions, expected.positions);

    e.f.frame();
    // The same gaze gives the same place, so neither the mesh nor the Transform may be written,
    // and the change mark stays off.
    EXPECT_EQ(e.mesh_version(), before + 1);
    EXPECT_FALSE(e.pupil_changed());

    // Walking while looking the same way keeps the pupil; turning the body round moves it.
    const glm::vec3 looking = e.translation();
    // The pupil's translation is relative to its parent, so moving the root alters where the
    // character stands but not where the pupil sits in the eye.
    e.world().get_mut<engine::Transform>(e.root)->translation += glm::vec3{5.0f, -2.0f, 0.0f};
    e.f.frame();
    EXPECT_EQ(e.mesh_version(), before + 1);
    EXPECT_EQ(e.translation(), looking);
    // Mirroring the root reverses its local x axis. A gaze to the right in the world then points
    // to negative x inside the body, so the pupil crosses to the other side and is cut once more.
    e.world().get_mut<engine::Transform>(e.root)->scale.x = -1.0f;
    e.f.frame();
    EXPECT_EQ(e.mesh_version(), before + 2);
    EXPECT_LT(e.translation().x, rest.x - 0.05f);

    // No usable gaze settles the pupil at its rest centre.
    e.world().insert(e.root, GazeDirection{0.0f, 0.0f});
    e.f.frame();
    EXPECT_EQ(e.mesh_version(), before + 3);
    EXPECT_NEAR(e.translation().x, e.eye_pupil().collider.center.x, 1e-6f);
    e.f.frame();
    EXPECT_EQ(e.mesh_version(), before + 3);
}

TEST(PoseGaze, AnEyeOfACharacterCulledOffScreenFollowsTheGazeOnceItIsNearAgain) {
    EyeFixture e;
    const glm::vec3 rest = e.translation();
    engine::CullGroup culled;
    culled.culled = true;
    // The cull group sits on the root, and the pupil has to respect it although it is a separate
    // entity further down.
    e.world().insert(e.root, culled);
    e.world().insert(e.root, GazeDirection{1.0f, 0.0f});
    const std::uint64_t before = e.mesh_version();
    e.f.frame();
    EXPECT_EQ(e.translation(), rest);
    EXPECT_EQ(e.mesh_version(), before);

    // The gaze is not inserted again. The pupil therefore has to catch up from the stored
    // direction and cannot wait for a fresh change of it.
    e.world().get_mut<engine::CullGroup>(e.root)->culled = false;
    e.f.frame();
    EXPECT_GT(e.translation().x, rest.x + 0.05f);
    EXPECT_EQ(e.mesh_version(), before + 1);
}

// A pupil that cannot be posed keeps its place. A missing owner or gaze is an ordinary state and
// stays silent, while a missing mesh or parent transform gives one warning.
TEST(PoseGaze, BrokenPupilsKeepTheirPoseAndSayWhy) {
    struct Case {
        const char* name;
        void (*breaks)(EyeFixture&);
        const char* message;  // nullptr: silent
    };
    // The two mesh cases break different links: one keeps the handle but empties its store entry,
    // the other replaces the handle with a default one. Both end in the same warning, and the
    // pupil must not move without its mesh being recut.
    const Case cases[] = {
        {"owner without gaze", [](EyeFixture& e) { e.world().remove<GazeDirection>(e.root); }, nullptr},
        {"owner gone", [](EyeFixture& e) { e.world().despawn(e.root); }, nullptr},
        {"mesh content removed",
         [](EyeFixture& e) { e.f.resource<engine::AssetStore<engine::Mesh>>().remove(e.mesh()); },
         "cannot update clipped pupil mesh"},
        {"no mesh handle", [](EyeFixture& e) { e.world().insert(e.pupil, engine::Mesh2d{}); },
         "cannot update clipped pupil mesh"},
        {"parent without transform",
         [](EyeFixture& e) {
             e.world().remove<engine::Transform>(e.world().get<engine::Parent>(e.pupil)->entity);
         },
         "cannot compute current eye transform"},
    };
    for (const Case& c : cases) {
        EyeFixture e;
        // Looking up would move a working pupil, so an unchanged translation really shows that the
        // pose was skipped.
        e.world().insert(e.root, GazeDirection{0.0f, 1.0f});
        const glm::vec3 rest = e.translation();
        c.breaks(e);
        // Opened after the break, so that only records from the frame itself are counted.
        engine::log::Capture capture;
        e.f.frame();
        // The pupil's Transform is read even after the root was despawned, so this relies on the
        // pupil outliving its owner.
        EXPECT_EQ(e.translation(), rest) << c.name;
        if (c.message == nullptr) {
            EXPECT_TRUE(capture.records().empty()) << c.name;
            continue;
        }
        // Stops the test on a wrong count, since the checks after it index the first record.
        ASSERT_EQ(capture.records().size(), 1u) << c.name;
        const auto& r = capture.records()[0];
        EXPECT_EQ(r.level, engine::log::Level::Warn) << c.name;
        EXPECT_EQ(r.target, "zandrel_client::presentation") << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        if (std::string_view(c.message) == "cannot compute current eye transform") {
            // This warning has to name the pupil whose transform could not be computed, not the
            // parent that lacks one.
            ASSERT_EQ(r.fields.size(), 1u);
            EXPECT_EQ(r.fields[0].name, "entity");
            EXPECT_EQ(r.fields[0].value, fmt::format("{}", e.pupil));
        }
    }
}

}  // namespace
