// The suction deformation through pivot entities (written only on change) and the particle emitter, whose
// one mesh and one material are made on first need and kept for every later particle.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/fatal.hpp"
#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/portal_hud/suction.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_client/tessary/mesh.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"

namespace zandrel_client::portal_hud {
namespace {

using zandrel_world_data::portal::PortalPhase;

// Characters in the Sucking phase are turned, stretched and shrunk towards their portal while
// particles swirl into it. attach_deform_pivots first puts pivot entities between a character and
// its drawing, and animate_suction then writes the pose from suction_pose to those pivots, or the
// rest pose when there is no suction. The pose depends on the tick counters alone and keeps no
// state of its own. Particles are spawned by emit_suction_particles, and each then carries all
// that move_suction_particles needs to place, shrink and finally despawn it.
constexpr float kParticlesPerSecond = 90.0f;
// Checked before each round of one particle per centre, so it can be overshot by less than a
// round: with 3 centres and 259 alive, one more round gives 262.
constexpr std::size_t kParticleCap = 260;
constexpr float kBacklogPasses = 2.0f;
// At 90 per second, one suction keeps about 81 particles alive and three about 243, so the cap
// starts to bite with the fourth.
constexpr float kParticleLife = 0.9f;
constexpr float kParticleScale = 0.16f;
constexpr float kParticleDepth = 0.45f;
constexpr float kPi = std::numbers::pi_v<float>;

// Expects h in 0 to 1, and the callers clamp it. It maps 0, 0.5 and 1 to themselves with zero
// slope at both ends, so motion starts and stops gently.
float smoothstep(float h) { return h * h * (3.0f - 2.0f * h); }

}  // namespace

PortalLook::PortalLook() {
    auto design = zandrel_design::load_embedded();
    if (!design) {
        engine::fatal("embedded game design parses: " + design.error().debug());
    }
    suction = design->portal.suction_look;
}

// Builds the chain parent, p, q, child. The offsets of p and q cancel at rest, so the child stays
// where it was, while any rotation or scale put on p acts around the pivot point. Only p is
// returned because q never changes.
engine::Entity hang_under_pivot(engine::Commands& commands, engine::Entity parent, engine::Entity child,
                                glm::vec2 pivot) {
    const engine::Entity p =
        commands.spawn(engine::Transform::from_xyz(pivot.x, pivot.y, 0.0f), engine::Visibility::Inherited)
            .id();
    const engine::Entity q =
        commands.spawn(engine::Transform::from_xyz(-pivot.x, -pivot.y, -0.0f), engine::Visibility::Inherited)
            .id();
    commands.set_parent(p, parent);
    commands.set_parent(q, p);
    commands.set_parent(child, q);
    return p;
}

// Must equal the transform p is spawned with, or the body would shift once no suction is running.
engine::Transform rest_pose(glm::vec2 rest) { return engine::Transform::from_xyz(rest.x, rest.y, 0.0f); }

engine::Transform suction_pose(const zandrel_design::PortalSuctionLook& look, glm::vec2 from,
                               glm::vec2 portal, glm::vec2 rest, std::uint16_t ticks_left,
                               std::uint16_t total) {
    // Aims from the pivot point, not from the character's origin. If it lies exactly on the
    // portal, atan2 gives 0 and the turn becomes a clockwise quarter.
    const glm::vec2 d = portal - (from + rest);
    const float dir = std::atan2(d.y, d.x);
    // Wraps the turn that brings the body's +y axis onto the portal into -pi to pi, so it goes the
    // short way round. For a portal down and to the left, dir is -3/4 pi and the raw turn -5/4 pi,
    // which becomes +3/4 pi.
    float turn = std::fmod(dir - kPi / 2.0f + kPi, 2.0f * kPi);
    if (turn < 0.0f) turn += 2.0f * kPi;
    turn -= kPi;

    // A total of 0 counts as 1 to avoid dividing by zero. With 30 of 40 ticks left p is 0.25; with
    // more left than the total it goes negative, which is why it is clamped wherever it is used.
    const float p =
        1.0f - static_cast<float>(ticks_left) / static_cast<float>(std::max<std::uint16_t>(total, 1));
    const float n = std::clamp(p, 0.0f, 1.0f);
    const std::uint16_t elapsed = ticks_left > total ? 0 : static_cast<std::uint16_t>(total - ticks_left);
    // One tick ahead of the progress; saturating, since 65535 + 1 would wrap to 0 and slide the body back.
    const float share = std::clamp(
        zandrel_subzandrel::portal::suction_share(engine::saturating_increment(elapsed), total), 0.0f, 1.0f);

    engine::Transform t;
    // The turn is complete once progress reaches turn_share, which has to be above 0.
    t.rotation = glm::angleAxis(smoothstep(std::clamp(p / look.turn_share, 0.0f, 1.0f)) * turn,
                                glm::vec3{0.0f, 0.0f, 1.0f});
    // At a share of 1 the pivot has slid onto the character's own origin.
    t.translation = {rest * (1.0f - share), 0.0f};
    // Stretches the part of the progress after shrink_start to 0 to 1; shrink_start has to stay
    // below 1.
    const float shrink = std::clamp((n - look.shrink_start) / (1.0f - look.shrink_start), 0.0f, 1.0f);
    // Scale applies before rotation, so y is the axis that the turn points at the portal. Width
    // narrows from the start, whereas length first swells by up to the stretch factor at half time
    // and shrinks only after shrink_start. Both finish at end_scale.
    t.scale = {
        look.end_scale + (1.0f - look.end_scale) * std::pow(1.0f - n, look.across_exponent),
        (1.0f - smoothstep(shrink) * (1.0f - look.end_scale)) * (1.0f + look.stretch * std::sin(kPi * n)),
        1.0f};
    return t;
}

// Advances a linear congruential generator that wraps modulo 2^64. The top 24 bits are used
// because the low ones repeat quickly, and 24 bits fit a float exactly, so the result stays below
// 1.
float next_unit(std::uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>(state >> 40) / 16777216.0f;
}

void attach_deform_pivots(
    engine::Query<engine::Entity, const tessary::CharacterVisual&,
                  engine::Option<const subzandrel::CharacterIcon&>,
                  engine::With<presentation::RenderedCharacter>, engine::Without<DeformPivot>>
        characters,
    engine::Commands commands) {
    // Having no DeformPivot yet is what selects a character, so the chain is built once. The
    // pivots sit above the orientation entity, whose own transform the facing and status poses
    // write, so suction and those poses do not overwrite each other.
    for (auto [character, visual, icon] : characters) {
        DeformPivot deform;
        deform.pivots.emplace_back(
            hang_under_pivot(commands, character, visual.orientation, visual.body_pivot), visual.body_pivot);
        if (icon != nullptr)
            deform.pivots.emplace_back(hang_under_pivot(commands, character, icon->holder, {0.0f, 0.0f}),
                                       glm::vec2{0.0f, 0.0f});
        commands.insert(character, std::move(deform));
    }
}

void animate_suction(
    engine::Res<PortalLook> look,
    engine::Query<engine::Option<const zandrel_world_data::portal::PortalState&>,
                  engine::Option<const zandrel_world_data::subworld::GridMover&>, const DeformPivot&,
                  engine::Option<const engine::CullGroup&>, engine::With<presentation::RenderedCharacter>>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::Without<presentation::RenderedCharacter>> pivots) {
    for (auto [state, mover, deform, group] : characters) {
        // A character culled off screen is deformed again once it is near.
        if (group != nullptr && group->culled) continue;
        const auto* sucking = state != nullptr ? std::get_if<PortalPhase::Sucking>(&state->phase) : nullptr;
        for (const auto& [pivot, rest] : deform.pivots) {
            auto row = pivots.get(pivot);
            if (!row) continue;
            // The rest pose is also what undoes the deformation: the first run after the Sucking
            // phase ends puts the body back.
            const engine::Transform wanted =
                sucking != nullptr && mover != nullptr
                    ? suction_pose(look->suction, jump_hud::tile_centre(mover->tile.x, mover->tile.y),
                                   jump_hud::tile_centre(sucking->at.x, sucking->at.y), rest,
                                   sucking->ticks_left, sucking->total)
                    : rest_pose(rest);
            std::get<0>(*row).set_if_different(wanted);
        }
    }
}

void emit_suction_particles(engine::Res<engine::Time> time,
                            engine::Query<const zandrel_world_data::portal::PortalState&,
                                          engine::With<presentation::RenderedCharacter>>
                                characters,
                            engine::Query<engine::Entity, engine::With<SuctionParticle>> particles,
                            engine::Local<SuctionEmitter> emitter, engine::Commands commands,
                            engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                            engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    std::vector<glm::vec2> centres;
    for (auto [state] : characters) {
        if (const auto* sucking = std::get_if<PortalPhase::Sucking>(&state.phase))
            centres.push_back(jump_hud::tile_centre(sucking->at.x, sucking->at.y));
    }
    if (centres.empty()) {
        // Drops the leftover fraction, so the next suction starts from zero.
        emitter->accumulator = 0.0f;
        return;
    }
    if (!emitter->assets) {
        FlatGeometry square;
        jump_hud::push_rect(square.positions, square.indices, {0.0f, 0.0f}, {0.5f, 0.5f}, 0.0f);
        engine::ColourMaterial material =
            engine::ColourMaterial::of(engine::Colour::srgb(0.35f, 0.95f, 0.92f, 1.0f));
        material.alpha_mode = engine::AlphaMode::Opaque;
        emitter->assets.emplace(meshes->add(tessary::flat_world_mesh(square.positions, square.indices)),
                                materials->add(std::move(material)));
    }
    std::size_t count = particles.count();
    // The rate applies to each centre, since every whole unit spawns one particle for all of them.
    // At 60 frames per second 1.5 units arrive per frame, so rounds alternate between one and two.
    emitter->accumulator += kParticlesPerSecond * time->delta_seconds();
    if (count < kParticleCap && emitter->accumulator >= 1.0f) {
        do {
            emitter->accumulator -= 1.0f;
            for (const glm::vec2 centre : centres) {
                // Radius falls in 1.2 to 3.2 and the angle anywhere on the circle. They are stored
                // in the particle and take effect when move_suction_particles works out its place.
                const float radius = 2.0f * next_unit(emitter->random) + 1.2f;
                const float angle = 2.0f * kPi * next_unit(emitter->random);
                engine::Transform transform = engine::Transform::from_xyz(centre.x, centre.y, kParticleDepth);
                transform.scale = glm::vec3{kParticleScale};
                commands.spawn(SuctionParticle{centre, angle, radius, 0.0f},
                               engine::Mesh2d{emitter->assets->first},
                               engine::ColourMaterial2d{emitter->assets->second}, transform,
                               engine::LayerMask::of({kOverworldLayer}));
            }
            // Counted by hand, because count was taken before these spawns.
            count += centres.size();
        } while (emitter->accumulator >= 1.0f && count < kParticleCap);
    }
    // Time spent at the cap must not pile up: a second there would owe 90 rounds and release them
    // in a burst once particles expire.
    emitter->accumulator = std::min(emitter->accumulator, kBacklogPasses);
}

void move_suction_particles(
    engine::Res<engine::Time> time,
    engine::Query<engine::Entity, engine::Mut<SuctionParticle>, engine::Mut<engine::Transform>> particles,
    engine::Commands commands) {
    const float delta = time->delta_seconds();
    for (auto [entity, particle, transform] : particles) {
        particle->age += delta;
        const float age = particle.get().age;
        if (age >= kParticleLife) {
            commands.despawn(entity);
            continue;
        }
        // Place and size follow from age alone, so the path does not depend on the frame rate.
        // Halfway, at 0.45 seconds, the particle has turned 3.6 radians further, is at about 35%
        // of its radius and has 70% of its size. The stored centre lets it finish its path after
        // the suction has ended.
        const float v = std::clamp(age / kParticleLife, 0.0f, 1.0f);
        const float a = particle.get().angle + 4.0f * age * (1.0f + 2.0f * v);
        const float r = particle.get().radius * std::pow(1.0f - v, 1.5f);
        const glm::vec2 at = particle.get().center + r * glm::vec2{std::cos(a), std::sin(a)};
        transform->translation.x = at.x;
        transform->translation.y = at.y;
        transform->scale = glm::vec3{((1.0f - age / kParticleLife) * 0.6f + 0.4f) * kParticleScale};
    }
}

}  // namespace zandrel_client::portal_hud
