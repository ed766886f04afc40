// The mage's pupils redden while it charges; each fired beam is drawn as a bar along its flying segment.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ecs/ecs.hpp"
#include "pose_support.hpp"
#include "zandrel_client/mage/mage.hpp"

namespace {

using namespace pose_test;
using namespace zandrel_client::mage;
using zandrel_client::eyes::EyePupil;
using zandrel_world_data::combat::EyeBeamState;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;

// Round numbers for the cases below: 20 ticks are half a charge, and 10 ticks of flight are 5 m.
zandrel_simulation::MageAttackRules rules() {
    zandrel_simulation::MageAttackRules r;
    r.maximum_charge_ticks = 40;
    r.projectile_speed_meters_per_tick = 0.5f;
    return r;
}

void expect_colour(const engine::Colour& got, const engine::Colour& want, const char* name) {
    EXPECT_NEAR(got.r, want.r, 1e-6f) << name;
    EXPECT_NEAR(got.g, want.g, 1e-6f) << name;
    EXPECT_NEAR(got.b, want.b, 1e-6f) << name;
    EXPECT_EQ(got.a, 1.0f) << name;
}

TEST(MageEyeCharge, PupilsReddenWithTheChargeOnlyWhileCharging) {
    // Half a charge is the midpoint of the rest and full colours taken on their sRGB values: (0.01
    // + 0.95) / 2 = 0.48, (0.008 + 0.015) / 2 = 0.0115 and (0.01 + 0.025) / 2 = 0.0175. Mixing the
    // linear values would give another colour.
    EXPECT_EQ(engine::Colour::srgb(0.48f, 0.0115f, 0.0175f), pupil_charge_colour(0.5f));
    struct Case {
        const char* name;
        std::optional<MageAttackState> state;
        bool owner_gone;
        engine::Colour colour;
    };
    const auto rest = engine::Colour::srgb(0.01f, 0.008f, 0.01f);
    const auto full = engine::Colour::srgb(0.95f, 0.015f, 0.025f);
    const auto charging = [](std::uint32_t ticks, MageAttackPhase phase = MageAttackPhase::Charging) {
        MageAttackState s;
        s.phase = phase;
        s.charge_ticks = ticks;
        return s;
    };
    // The phase decides before the ticks do: 40 ticks in Cooldown or WaitingForRelease still give
    // the rest colour. While charging, the share is capped at 1, so 400 of 40 ticks look the same
    // as 40.
    const Case cases[] = {
        {"half charge", charging(20), false, engine::Colour::srgb(0.48f, 0.0115f, 0.0175f)},
        {"full charge", charging(40), false, full},
        {"beyond the maximum", charging(400), false, full},
        {"no charge yet", charging(0), false, rest},
        {"beams flying", charging(40, MageAttackPhase::Cooldown), false, rest},
        {"waiting for release", charging(40, MageAttackPhase::WaitingForRelease), false, rest},
        {"no attack state", std::nullopt, false, rest},
        {"owner gone", charging(40), true, rest},
    };
    PoseApp f;
    f.world().insert_resource(rules());
    f.app.add_systems(engine::PostUpdate, engine::system<apply_mage_eye_charge>());
    auto& materials = f.resource<engine::AssetStore<engine::ColourMaterial>>();
    std::vector<engine::AssetHandle<engine::ColourMaterial>> handles;
    // Each case has its own owner, pupil and material, so a single frame covers the table, and
    // handles[i] belongs to cases[i].
    for (const Case& c : cases) {
        const engine::Entity owner = f.world().spawn();
        if (c.state) f.world().insert(owner, *c.state);
        handles.push_back(materials.add(engine::ColourMaterial{}));
        f.world().spawn_with(EyePupil{{}, owner}, engine::ColourMaterial2d{handles.back()});
        // Despawned only after the pupil was spawned, so the pupil is left pointing at an owner
        // that no longer exists.
        if (c.owner_gone) f.world().despawn(owner);
    }
    // Pupils whose material is gone, or that never had one, are passed over.
    f.world().spawn_with(EyePupil{{}, f.world().spawn()}, engine::ColourMaterial2d{});
    // Adding and then removing gives a handle that was once valid, unlike the default one above,
    // so the lookup in the store is what fails.
    const auto removed = materials.add(engine::ColourMaterial{});
    materials.remove(removed);
    f.world().spawn_with(EyePupil{{}, f.world().spawn()}, engine::ColourMaterial2d{removed});
    f.frame();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expect_colour(materials.get(handles[i])->colour, cases[i].colour, cases[i].name);

    // Written every frame, even unchanged.
    const auto version = materials.version(handles[4].id());
    f.frame();
    // Index 4 is the "beams flying" case, whose colour is the rest colour in both frames. Exactly
    // one more version means one write per frame, so skipping equal colours would fail here.
    EXPECT_EQ(materials.version(handles[4].id()), version + 1);
}

// A beam from `origin` along `direction` that has flown `ticks` ticks of 0.5 m, 2 m long, 100 m range.
MageAttackState firing(glm::vec2 origin, glm::vec2 direction, std::uint32_t ticks, float width) {
    MageAttackState s;
    s.phase = MageAttackPhase::Cooldown;
    // The distance flown comes from the ticks spent in this phase times the speed in rules().
    s.phase_ticks = ticks;
    s.range_meters = 100.0f;
    s.projectile_length_meters = 2.0f;
    // The direction need not have length 1; the tests pass (3, 4) and expect (0.6, 0.8).
    s.left_beam = EyeBeamState{{origin.x, origin.y}, {direction.x, direction.y}, width, true};
    // Width 0 keeps the right bar hidden, so one caster covers a drawn and an undrawn beam.
    s.right_beam = EyeBeamState{{origin.x, origin.y}, {direction.x, direction.y}, 0.0f, true};
    return s;
}

struct BeamApp {
    PoseApp f;
    BeamApp() {
        f.world().insert_resource(rules());
        f.app.add_systems(engine::PostUpdate, engine::system<sync_mage_beam_visuals>());
    }
    // Returns copies, so the list stays usable after later frames spawn or despawn bars.
    std::vector<std::pair<engine::Entity, MageBeamVisual>> bars() {
        std::vector<std::pair<engine::Entity, MageBeamVisual>> out;
        for (auto [e, v] : f.world().query<engine::Entity, const MageBeamVisual&>()) out.emplace_back(e, v);
        return out;
    }
    // Gives a null entity when the caster has no bar on that side, which the tests can check with
    // is_null().
    engine::Entity bar(engine::Entity owner, MageBeamSide side) {
        for (const auto& [e, v] : bars())
            if (v.owner == owner && v.side == side) return e;
        return {};
    }
};

TEST(MageBeams, EveryCasterGetsTwoHiddenBarsThatFollowTheirBeams) {
    BeamApp b;
    auto& w = b.f.world();
    // Flown 5 m along (0.6, 0.8) with a 2 m long beam: the segment runs from 3 m to 5 m out.
    const engine::Entity mage = w.spawn_with(firing({0, 0}, {3, 4}, 10, 0.2f));
    // An attack state is enough to get bars, even with no beam in flight; the entity without one
    // gets none. Two casters with two bars each make the 4 expected below.
    const engine::Entity idle = w.spawn_with(MageAttackState{});
    const engine::Entity plain = w.spawn();
    // The first frame only spawns the bars, hidden and in their starting pose. They are placed
    // from the beam state on the second frame, so a test must run two before it looks at a
    // position.
    b.f.frame();
    ASSERT_EQ(b.bars().size(), 4u);
    for (const auto& [e, v] : b.bars()) {
        EXPECT_NE(v.owner, plain);
        EXPECT_EQ(*w.get<engine::Visibility>(e), engine::Visibility::Hidden);
        EXPECT_EQ(w.get<engine::Transform>(e)->translation, glm::vec3(0.0f, 0.0f, 12.0f));
        // A sprite of 1 by 1 lets the scale be read directly as length and width in metres.
        EXPECT_EQ(w.get<engine::Sprite>(e)->custom_size, glm::vec2(1.0f, 1.0f));
        // Without a parent the translation is a world position, and despawning the caster does not
        // take the bars along through a hierarchy.
        EXPECT_FALSE(w.has<engine::Parent>(e));
    }

    b.f.frame();
    ASSERT_EQ(b.bars().size(), 4u);
    const engine::Entity left = b.bar(mage, MageBeamSide::Left);
    const auto& t = *w.get<engine::Transform>(left);
    // The bar is centred on its segment: halfway between 3 m and 5 m is 4 m along (0.6, 0.8),
    // which is (2.4, 3.2). Its length is 5 - 3 = 2.
    EXPECT_NEAR(t.translation.x, 0.6f * 4.0f, 1e-5f);
    EXPECT_NEAR(t.translation.y, 0.8f * 4.0f, 1e-5f);
    EXPECT_EQ(t.translation.z, 12.0f);
    // For a turn about z alone, twice atan2(z, w) gives the angle back; atan2(4, 3) is about
    // 0.9273.
    EXPECT_NEAR(2.0f * std::atan2(t.rotation.z, t.rotation.w), 0.9273f, 1e-4f);
    EXPECT_NEAR(t.scale.x, 2.0f, 1e-5f);
    EXPECT_EQ(t.scale.y, 0.2f);
    EXPECT_EQ(*w.get<engine::Visibility>(left), engine::Visibility::Visible);
    EXPECT_EQ(*w.get<engine::Visibility>(b.bar(mage, MageBeamSide::Right)), engine::Visibility::Hidden);
    EXPECT_EQ(*w.get<engine::Visibility>(b.bar(idle, MageBeamSide::Left)), engine::Visibility::Hidden);

    // Out of range: hidden where it last was.
    w.get_mut<MageAttackState>(mage)->phase_ticks = 1000;
    // 1000 ticks at 0.5 m are 500 m, so even the tail at 498 m lies beyond the 100 m range.
    b.f.frame();
    EXPECT_EQ(*w.get<engine::Visibility>(left), engine::Visibility::Hidden);
    EXPECT_NEAR(w.get<engine::Transform>(left)->translation.x, 2.4f, 1e-5f);

    // A caster that goes, or loses its attack, loses its bars; none is handed to another caster.
    w.despawn(mage);
    w.remove<MageAttackState>(idle);
    // One frame must clean up after both causes, a despawned caster and a removed component.
    b.f.frame();
    EXPECT_TRUE(b.bars().empty());
    const engine::Entity next = w.spawn_with(firing({0, 0}, {1, 0}, 10, 0.2f));
    b.f.frame();
    ASSERT_EQ(b.bars().size(), 2u);
    // The old bar has to be gone for good: the new caster gets bars of its own.
    EXPECT_FALSE(w.alive(left));
    EXPECT_FALSE(b.bar(next, MageBeamSide::Left).is_null());
}

TEST(MageBeams, TheSegmentFromTheSpecimenAndDegenerateBeams) {
    struct Case {
        const char* name;
        MageAttackState state;
        bool visible;
    };
    // Flown 5 m with a 10 m long beam: the segment is (0, 0) to (3, 4).
    MageAttackState specimen = firing({0, 0}, {3, 4}, 10, 0.2f);
    // The tail would lie at 5 - 10 = -5 m, behind the eye, and is held at the origin. That leaves
    // a segment 5 m long with its centre at (1.5, 2).
    specimen.projectile_length_meters = 10.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The hidden cases are those with no drawable bar. A width that is not a number fails every
    // ordered comparison, so a test for width <= 0 alone would let it through. A zero direction
    // cannot be normalised, and at 0 ticks head and tail coincide.
    const Case cases[] = {
        {"specimen", specimen, true},
        {"width 0", firing({0, 0}, {3, 4}, 10, 0.0f), false},
        {"width not a number", firing({0, 0}, {3, 4}, 10, nan), false},
        {"zero direction", firing({0, 0}, {0, 0}, 10, 0.2f), false},
        {"not flown yet", firing({0, 0}, {3, 4}, 0, 0.2f), false},
    };
    BeamApp b;
    std::vector<engine::Entity> owners;
    for (const Case& c : cases) owners.push_back(b.f.world().spawn_with(c.state));
    // One frame to spawn the bars, a second to place them.
    b.f.frame();
    b.f.frame();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const engine::Entity bar = b.bar(owners[i], MageBeamSide::Left);
        const auto visibility = *b.f.world().get<engine::Visibility>(bar);
        EXPECT_EQ(visibility == engine::Visibility::Visible, cases[i].visible) << cases[i].name;
    }
    const auto& t = *b.f.world().get<engine::Transform>(b.bar(owners[0], MageBeamSide::Left));
    EXPECT_NEAR(t.translation.x, 1.5f, 1e-6f);
    EXPECT_NEAR(t.translation.y, 2.0f, 1e-6f);
    EXPECT_NEAR(2.0f * std::atan2(t.rotation.z, t.rotation.w), std::atan2(4.0f, 3.0f), 1e-6f);
    EXPECT_NEAR(t.scale.x, 5.0f, 1e-5f);
    EXPECT_EQ(t.scale.y, 0.2f);
    EXPECT_EQ(t.scale.z, 1.0f);
}

}  // namespace
