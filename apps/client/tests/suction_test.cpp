// Being drawn into a portal: the pivot pose over the suction (turn, squeeze, stretch, shrink, slide), the
// last tick of a full-length suction, the pivots hung under visual and icon, and the particle emitter's
// generator, cap and shared assets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/ecs/ecs.hpp"
#include "hud_support.hpp"
#include "zandrel_client/portal_hud/suction.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"

namespace {

using namespace hud_test;
using namespace zandrel_client::portal_hud;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::GridMover;

// A turn by a about z is stored as z = sin(a/2), w = cos(a/2), so the angle comes back as twice
// the arctangent. Clockwise turns stay negative, which keeps a half turn at -pi. Valid for pure z
// rotations.
float z_angle(const glm::quat& q) { return 2.0f * std::atan2(q.z, q.w); }

// The portal lies straight above and the rest offset is zero, so neither turn nor slide takes part
// and the scale can be checked by itself.
TEST(SuctionPose, BuiltInLookOverTheSuction) {
    const PortalLook look;  // the embedded design's
    const glm::vec2 from{10.5f, 10.5f};
    const glm::vec2 above{10.5f, 12.5f};
    struct Case {
        std::uint16_t ticks_left;
        std::uint16_t total;
        glm::vec2 scale;
    };
    // Progress is the share of ticks already gone: 3 left of 4 is a quarter. The width shrinks
    // throughout, while the height first stretches to 2.2 at the half and then falls to the same
    // 0.1.
    const Case cases[] = {
        {3, 4, {0.4797f, 1.8485f}}, {2, 4, {0.2125f, 2.2f}}, {1, 4, {0.1141f, 1.0167f}},
        {0, 4, {0.1f, 0.1f}},       {4, 4, {1.0f, 1.0f}},  // the first tick: nothing squeezed yet
        {0, 0, {0.1f, 0.1f}},                              // no length counts as one tick: shrunk at once
        {9, 4, {1.0f, 1.0f}},  // more ticks left than the total: progress clamps to 0
    };
    for (const Case& c : cases) {
        const engine::Transform t =
            suction_pose(look.suction, from, above, {0.0f, 0.0f}, c.ticks_left, c.total);
        const std::string at = std::to_string(c.ticks_left) + " of " + std::to_string(c.total);
        EXPECT_NEAR(t.scale.x, c.scale.x, 1e-4f) << at;
        EXPECT_NEAR(t.scale.y, c.scale.y, 1e-4f) << at;
        // Depth is left out of the squeeze.
        EXPECT_EQ(t.scale.z, 1.0f) << at;
    }
}

TEST(SuctionPose, TurnsToFaceThePortalAndSlidesToTheOrigin) {
    // Spelled out here, so the expected angles and offsets do not move with the embedded design.
    const zandrel_design::PortalSuctionLook look{0.15f, 0.1f, 1.2f, 0.5f, 3.0f};
    const glm::vec2 from{10.5f, 10.5f};
    // The turn is measured from the resting pivot, not from the feet: 10.5 + 0.6 = 11.1, which is
    // why the eastern portals below are at height 11.1 for an exact quarter turn.
    const glm::vec2 rest{0.0f, 0.6f};
    struct Case {
        const char* name;
        glm::vec2 portal;
        std::uint16_t ticks_left;
        std::uint16_t total;
        float angle;
        float slide;  // share of the rest offset still left
    };
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // With 60 of 100 ticks left, 40 are gone and the slide counts one more: 0.41 cubed is about
    // 0.069, so 93 percent of the offset remains. At the first tick the slide is at 0.01 cubed,
    // while the turn still starts from 0. The last case uses the largest 16-bit total, where
    // adding that one tick in 16 bits would wrap to 0 and leave the whole offset.
    const Case cases[] = {
        {"above: no turn", {10.5f, 14.5f}, 60, 100, 0.0f, 1.0f - std::pow(41.0f / 100.0f, 3.0f)},
        {"below: a half turn",
         {10.5f, 7.5f},
         60,
         100,
         -std::numbers::pi_v<float>,
         1.0f - std::pow(0.41f, 3.0f)},
        {"east: a quarter turn clockwise", {14.5f, 11.1f}, 60, 100, -quarter, 1.0f - std::pow(0.41f, 3.0f)},
        {"first tick: unturned, slide already begun", {14.5f, 11.1f}, 100, 100, 0.0f, 1.0f - 1e-6f},
        {"full-length suction ends at the origin", {14.5f, 11.1f}, 0, 65535, -quarter, 0.0f},
    };
    for (const Case& c : cases) {
        const engine::Transform t = suction_pose(look, from, c.portal, rest, c.ticks_left, c.total);
        EXPECT_NEAR(z_angle(t.rotation), c.angle, 1e-5f) << c.name;
        EXPECT_NEAR(t.translation.y, rest.y * c.slide, 1e-5f) << c.name;
        EXPECT_EQ(t.translation.x, 0.0f) << c.name;
        EXPECT_EQ(t.translation.z, 0.0f) << c.name;
    }
    // The eased share runs one tick ahead; at the last tick of the longest suction it is whole.
    EXPECT_EQ(zandrel_subzandrel::portal::suction_share(65535, 65535), 1.0f);
    // The pose outside a suction is a plain shift to the pivot, without turn or scale.
    EXPECT_EQ(rest_pose(rest), engine::Transform::from_xyz(0.0f, 0.6f, 0.0f));
}

// Pins the first two draws from state 0: the first sets a particle's radius, 2 * 0.078209 + 1.2 =
// 1.35642, and the second its angle, 2 * pi * 0.101699 = 0.63899. The emitter test below expects
// the same pair for its first particle.
TEST(SuctionParticles, GeneratorStartsWhereTheLookSays) {
    std::uint64_t state = 0;
    const float u1 = next_unit(state);
    const float u2 = next_unit(state);
    EXPECT_NEAR(u1, 0.078209f, 1e-6f);
    EXPECT_NEAR(u2, 0.101699f, 1e-6f);
    EXPECT_NEAR(2.0f * u1 + 1.2f, 1.35642f, 1e-5f);
    EXPECT_NEAR(2.0f * std::numbers::pi_v<float> * u2, 0.63899f, 1e-5f);
}

// Runs the emitter and then the mover each frame, with characters placed directly in the sucking
// phase.
struct Particles : ::testing::Test {
    HudApp hud;
    // A running total of particles that appeared, needed because the number alive falls again as
    // they expire.
    struct Spawned {
        std::size_t count = 0;
    };
    void SetUp() override {
        hud.app.add_systems(engine::Update, engine::chain(engine::system<emit_suction_particles>(),
                                                          engine::system<move_suction_particles>()));
        world().init_resource<Spawned>();
        // Runs in Last, after the emitter, so a particle is counted in the frame it appears and
        // not again later.
        hud.app.add_systems(
            engine::Last,
            engine::system([](engine::Query<engine::Added<SuctionParticle>> added,
                              engine::ResMut<Spawned> spawned) { spawned->count += added.count(); }));
    }
    engine::World& world() { return hud.world(); }
    // The phase is written by hand, and the tests step many more frames than its 100 ticks, so
    // they rely on it staying as set.
    engine::Entity sucked_into(TileCoord portal) {
        return world().spawn_with(zandrel_client::presentation::RenderedCharacter{},
                                  PortalState{PortalPhase::Sucking{portal, 100, 240}});
    }
    // Returns copies, so the list stays usable after later frames despawn the entities.
    std::vector<SuctionParticle> particles() {
        std::vector<SuctionParticle> out;
        for (auto [p] : world().query<const SuctionParticle&>()) out.push_back(p);
        return out;
    }
};

// One pass emits a particle for each sucked character, so two characters at the same portal count
// twice.
TEST_F(Particles, FirstParticleCentresAndTheCap) {
    sucked_into({0, 0});
    sucked_into({5, 5});
    sucked_into({0, 0});
    hud.frame();  // 1.5 passes' worth: one pass of three
    auto first = particles();
    ASSERT_EQ(first.size(), 3u);
    // Tile 0 is drawn at 100, and half a tile more is its centre.
    EXPECT_EQ(first[0].center, (glm::vec2{100.5f, 100.5f}));
    EXPECT_EQ(first[1].center, (glm::vec2{105.5f, 105.5f}));
    // Still the starting values, although the mover has already run in this frame.
    EXPECT_NEAR(first[0].radius, 1.35642f, 1e-5f);
    EXPECT_NEAR(first[0].angle, 0.63899f, 1e-5f);

    // 259 alive and three centres: one more pass overshoots to 262, then nothing until some expire.
    for (auto [e] : world().query<engine::Entity, engine::With<SuctionParticle>>()) world().despawn(e);
    // The cap is tested before a pass and not within it: 259 is below it, so a full pass of three
    // is let through to 262. The half pass left over from the first frame makes two passes due
    // now, and the second one is held back.
    for (int i = 0; i < 259; ++i)
        world().spawn_with(SuctionParticle{{0.0f, 0.0f}, 0.0f, 1.0f, 0.0f}, engine::Transform{});
    hud.frame();
    EXPECT_EQ(particles().size(), 262u);
    // Two more frames add nothing, as none of the particles has expired yet.
    hud.frame();
    hud.frame();
    EXPECT_EQ(particles().size(), 262u);
}

// Emits for a long time to show that the asset stores do not grow with the number of particles.
TEST_F(Particles, ManyParticlesShareOneMeshAndMaterialAndLiveNinetyHundredths) {
    sucked_into({0, 0});
    sucked_into({10, 0});
    sucked_into({20, 0});
    hud.frame();
    const auto stores = hud.stores();
    ASSERT_EQ(stores[0], 1u);
    ASSERT_EQ(stores[1], 1u);
    std::size_t most = 0;
    // The frame bound keeps a stalled emitter from looping forever; the check for 10,000 after the
    // loop tells the two ways of ending apart.
    for (int frame = 0; frame < 4000 && world().resource<Spawned>()->count < 10'000; ++frame) {
        hud.frame();
        most = std::max(most, particles().size());
        ASSERT_EQ(hud.stores(), stores) << "frame " << frame;
    }
    EXPECT_GE(world().resource<Spawned>()->count, 10'000u);
    // With three characters, 259 + 3 is the furthest a pass can overshoot.
    EXPECT_LE(most, 262u);
    for (const SuctionParticle& p : particles()) EXPECT_LT(p.age, 0.9f);

    // Nobody sucked: the backlog is dropped and the particles run out.
    for (auto [e] :
         world().query<engine::Entity, engine::With<zandrel_client::presentation::RenderedCharacter>>())
        world().insert(e, PortalState{});
    // Enough frames to outlast the lifetime of 0.9, including that of the youngest particles.
    for (int i = 0; i < 60; ++i) hud.frame();
    EXPECT_TRUE(particles().empty());
}

// Checks the chain of entities put between a character and its visual and icon, that it changes
// nothing at rest, and that its transforms are written just when the pose differs.
TEST(DeformPivots, HungUnderVisualAndIconAndWrittenOnlyOnChange) {
    HudApp hud;
    engine::World& world = hud.world();
    world.insert_resource(PortalLook{zandrel_design::PortalSuctionLook{0.15f, 0.1f, 1.2f, 0.5f, 3.0f}});
    struct Writes {
        int frames = 0;
    };
    world.init_resource<Writes>();
    // Attached first and posed second, so new pivots can take part in the frame that creates them.
    hud.app.add_systems(engine::Update, engine::chain(engine::system<attach_deform_pivots>(),
                                                      engine::system<animate_suction>()));
    const engine::Entity character = world.spawn_with(zandrel_client::presentation::RenderedCharacter{},
                                                      engine::Transform::from_xyz(100.5f, 100.5f, 0.0f),
                                                      GridMover{{0, 0}, std::nullopt, 0, 0}, PortalState{});
    // An uneven offset, so a pivot that failed to cancel out would show in the world transform.
    const engine::Entity orientation = world.spawn_with(engine::Transform::from_xyz(0.1f, 0.2f, 0.0f));
    const engine::Entity holder = world.spawn_with(engine::Transform{});
    world.set_parent(orientation, character);
    world.set_parent(holder, character);
    zandrel_client::tessary::CharacterVisual visual;
    visual.orientation = orientation;
    visual.body_pivot = {0.0f, 0.5f};
    world.insert(character, visual);
    world.insert(character, zandrel_client::subzandrel::CharacterIcon{holder});
    // Taken before the first frame, while the orientation still hangs directly under the
    // character.
    const glm::mat4 before = engine::world_transform(world, orientation).value();
    hud.frame();
    // Added after the first frame, so creating the pivots is not watched live. The character's own
    // transform is filtered out.
    hud.app.add_systems(
        engine::Last,
        engine::system([](engine::Query<engine::Changed<engine::Transform>,
                                        engine::Without<zandrel_client::presentation::RenderedCharacter>>
                              pivots,
                          engine::ResMut<Writes> writes) {
            if (!pivots.empty()) ++writes->frames;
        }));

    const auto* deform = world.get<DeformPivot>(character);
    ASSERT_NE(deform, nullptr);
    ASSERT_EQ(deform->pivots.size(), 2u);
    // The visual turns and shrinks around its body pivot, the icon around its own origin.
    EXPECT_EQ(deform->pivots[0].second, (glm::vec2{0.0f, 0.5f}));
    EXPECT_EQ(deform->pivots[1].second, (glm::vec2{0.0f, 0.0f}));
    const engine::Entity pivot = deform->pivots[0].first;
    // The chain is character, pivot, counter, orientation. The pivot moves up by 0.5 and the
    // counter down by 0.5, so scaling the pivot deforms the visual around that point without
    // shifting it at rest.
    const engine::Entity counter = world.get<engine::Parent>(orientation)->entity;
    EXPECT_EQ(world.get<engine::Parent>(counter)->entity, pivot);
    EXPECT_EQ(world.get<engine::Parent>(pivot)->entity, character);
    EXPECT_EQ(world.get<engine::Parent>(world.get<engine::Parent>(holder)->entity)->entity,
              deform->pivots[1].first);
    EXPECT_EQ(world.get<engine::Transform>(counter)->translation, (glm::vec3{0.0f, -0.5f, 0.0f}));
    EXPECT_EQ(engine::world_transform(world, orientation).value(), before) << "at rest the pivots cancel";

    hud.frame();  // the watcher's first run sees everything
    hud.frame();
    // The one counted frame is the watcher's first run; the idle frame after it added none.
    EXPECT_EQ(world.resource<Writes>()->frames, 1) << "idle pivots are not written";

    // Portal tile (0, 3) has its centre at (100.5, 103.5), straight above the character, with half
    // of the suction gone.
    world.insert(character, PortalState{PortalPhase::Sucking{{0, 3}, 50, 100}});
    hud.frame();
    EXPECT_EQ(world.resource<Writes>()->frames, 2);
    const engine::Transform& posed = *world.get<engine::Transform>(pivot);
    EXPECT_NE(posed.scale, glm::vec3(1.0f));
    EXPECT_EQ(*world.get<engine::Transform>(deform->pivots[1].first),
              suction_pose(world.resource<PortalLook>()->suction, {100.5f, 100.5f}, {100.5f, 103.5f},
                           {0.0f, 0.0f}, 50, 100));

    // Back to the default state: the pivots must return in a single frame, with no easing out, and
    // cancel again.
    world.insert(character, PortalState{});
    hud.frame();
    EXPECT_EQ(*world.get<engine::Transform>(pivot), rest_pose({0.0f, 0.5f})) << "snaps back at once";
    EXPECT_EQ(engine::world_transform(world, orientation).value(), before);
}

}  // namespace
