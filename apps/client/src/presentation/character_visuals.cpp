// Spawning a character's visual, health bar and map icon once, and placing, rocking and sizing them each
// frame from the replicated and predicted state.
#include "zandrel_client/presentation/character_visuals.hpp"

#include <cmath>
#include <numbers>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"
#include "zandrel_subworld04/arena_map.hpp"

namespace zandrel_client::presentation {
namespace {

using zandrel_world_data::identity::CharacterId;
using zandrel_world_data::life::CharacterLifeState;

// Not valid UTF-8, so never a catalog key: an empty replicated key is looked up as an unknown character.
const CharacterId& unknown_character() {
    static const CharacterId id = *CharacterId::from_text("\xff");
    return id;
}

// Converts whole seconds and the remainder separately and then adds them: 1.5 s is 1 plus
// 500000000 / 1e9. The divisor relies on the duration counting nanoseconds.
float seconds_f32(engine::Duration d) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    return static_cast<float>(whole.count()) + static_cast<float>((d - whole).count()) / 1e9f;
}

// A character off screen is culled as a whole. While culled its drawing may tilt about its body (up to three
// times its reach), stretch towards a portal (up to 2.2 times about the body) or swing a hammer, so the test
// circle is six times the largest reach measured, plus a metre.
engine::CullGroup character_cull_group() {
    engine::CullGroup group;
    group.slack = 6.0f;
    group.margin = 1.0f;
    return group;
}

// Chooses where a character should be drawn before any correction. With a render history the last
// two fixed ticks are blended: from 2 to 4 at alpha 0.25 gives 2.5. Without one, the current
// position is used, plus the extrapolation, which is left out for a character whose life state is
// anything but alive.
glm::vec2 target_of(const zandrel_world_data::movement::WorldPosition& position,
                    const LocalRenderHistory* history,
                    const zandrel_network::RemotePositionExtrapolation* extrapolation,
                    const CharacterLifeState* life, float alpha) {
    if (history != nullptr) return history->previous * (1.0f - alpha) + history->current * alpha;
    glm::vec2 t{position.x, position.y};
    if (extrapolation != nullptr && (life == nullptr || *life == CharacterLifeState::Alive))
        t += glm::vec2{extrapolation->x, extrapolation->y};
    return t;
}

}  // namespace

// The share of a fixed step that has passed since the last tick: 5 ms into a 20 ms step gives
// 0.25.
float render_alpha(const engine::FixedTime& fixed) {
    return seconds_f32(fixed.overstep()) / seconds_f32(fixed.timestep());
}

float health_fraction(const zandrel_world_data::combat::CharacterHealth& health) {
    // The negated comparison also catches a NaN maximum, which a test for "less than or equal to
    // zero" would let through to the division.
    if (!(health.maximum > 0.0f)) return 0.0f;
    // The NaN-ignoring bounds turn an unknown share into an empty bar.
    return engine::nan_min(engine::nan_max(health.current / health.maximum, 0.0f), 1.0f);
}

// Gives each new character its components, health bar, visual and map icon. The RenderedCharacter
// marker is what the history, running and camera systems select by, so a character without it is
// passed over by them.
void render_new_players(
    NewCharacters characters, engine::Res<tessary::CharacterAssetLibrary> library,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
    engine::ResMut<engine::AssetStore<projection::ProjectionDepthMaterial>> depth_materials,
    engine::Commands commands, engine::Local<tessary::SharedCharacterMeshes> shared) {
    for (auto [entity, selected, position] : characters) {
        const std::optional<CharacterId> parsed = CharacterId::from_text(selected.value);
        // A key that does not parse takes the unknown character's id, so the entity still gets a
        // pivot, a bar and an attempt at a visual.
        const CharacterId& id = parsed ? *parsed : unknown_character();
        const glm::vec2 p{position.x, position.y};
        commands.insert(entity, RenderedCharacter{});
        commands.insert(entity, tessary::BodyPivot{library->body_pivot(id)});
        commands.insert(entity, PresentedWorldPosition{p});
        commands.insert(entity, engine::Visibility::Inherited);
        commands.insert(entity, engine::Transform::from_xyz(p.x, p.y, 0.0f));
        commands.insert(entity, character_cull_group());

        // The x position and width are only starting values; update_health_bars replaces both from
        // the owner's health, while y, depth and height stay as set here.
        engine::Transform bar = engine::Transform::from_xyz(
            -kHealthBarHalfWidth, library->health_bar_offset_y(id), kHealthBarDepth);
        bar.scale = {2.0f * kHealthBarHalfWidth, kHealthBarHeight, 1.0f};
        const engine::Entity fill =
            commands
                .spawn(engine::Sprite{std::nullopt, engine::Colour::srgb(0.85f, 0.12f, 0.08f),
                                      glm::vec2{1.0f, 1.0f}},
                       bar, engine::Visibility::Inherited, HealthBarFill{entity})
                .id();
        commands.set_parent(fill, entity);

        auto& mesh_store = *meshes;
        auto& colour_store = *colour_materials;
        // A failed visual is logged and nothing is rolled back: the entity keeps its marker and
        // health bar, still gets its icon below, and the loop goes on with the next character.
        if (auto spawned = tessary::spawn_character_visual(
                commands, entity, tessary::VisualStores{mesh_store, colour_store, *depth_materials, &*shared},
                *library, id);
            !spawned) {
            engine::log::error(kLogTarget, {{"character", selected.value}, {"error", spawned.error().text()}},
                               "cannot spawn Tessary player visual: {}", spawned.error().text());
        }
        subzandrel::spawn_character_icon(commands, entity, id, library->content, mesh_store, colour_store);
    }
}

// Both entries start at the same point, so blending gives exactly that point at any alpha until
// the first tick is captured. Only characters with a movement intent get a history, and having one
// excludes them from here.
void initialize_local_render_history(
    engine::Query<engine::Entity, const zandrel_world_data::movement::WorldPosition&,
                  engine::With<RenderedCharacter>, engine::With<zandrel_world_data::input::MovementIntent>,
                  engine::Without<LocalRenderHistory>>
        characters,
    engine::Commands commands) {
    for (auto [entity, position] : characters) {
        const glm::vec2 p{position.x, position.y};
        commands.insert(entity, LocalRenderHistory{p, p});
    }
}

void capture_local_render_positions(
    engine::Query<const zandrel_world_data::movement::WorldPosition&, engine::Mut<LocalRenderHistory>,
                  engine::With<RenderedCharacter>>
        characters) {
    for (auto [position, history] : characters) {
        // The old current value must move to previous before it is overwritten. A history of 2 and
        // 4 with a new position of 5 becomes 4 and 5.
        history->previous = history.get().current;
        history->current = {position.x, position.y};
    }
}

// Returns how much of a correction offset is left after this frame. The decay is exponential, so
// frames of different lengths end up alike: with a ratio of 0.5 per 100 ms, one frame of 50 ms
// keeps about 0.71, and two of them keep 0.5. Once the full duration is reached the rest is
// dropped.
float correction_share(const engine::net::PredictionSettings& settings, engine::Duration elapsed,
                       engine::Duration delta) {
    if (elapsed + delta >= settings.correction_duration) return 0.0f;
    if (delta.count() <= 0) return 1.0f;
    // A decay period of zero would divide by zero below, so the offset ends at once.
    if (settings.correction_decay_period.count() <= 0) return 0.0f;
    // A ratio outside [0, 1] would grow the offset instead of easing it away.
    const float ratio = engine::nan_min(engine::nan_max(settings.correction_decay_ratio, 0.0f), 1.0f);
    return std::pow(ratio, seconds_f32(delta) / seconds_f32(settings.correction_decay_period));
}

// Places every character for this frame in three steps: pick the target, add what is left of a
// network correction, and choose the depth. The transform and the presented position are written
// only when they differ.
void sync_rendered_positions(engine::Res<engine::FixedTime> fixed, engine::Res<engine::VirtualTime> clock,
                             engine::OptionRes<engine::net::PredictionSettings> settings,
                             PlacedCharacters characters, engine::Commands commands) {
    const float alpha = render_alpha(*fixed);
    const engine::net::PredictionSettings easing_settings =
        settings ? *settings : engine::net::PredictionSettings{};
    for (auto [entity, position, history, extrapolation, correction, easing, life, presented, transform,
               arena_depth] : characters) {
        glm::vec2 t = target_of(position, history, extrapolation, life, alpha);
        if (correction) {
            glm::vec2 offset{correction.get().x, correction.get().y};
            engine::Duration elapsed = easing ? easing.get().elapsed : engine::Duration{0};
            // Only a write by the networking layer starts the easing over; its value is not used.
            if (correction.is_changed()) {
                // The offset is measured from where the character was last drawn to the new
                // target, so adding it back starts the easing without a visible jump. Beyond one
                // unit of distance the offset is dropped and the character snaps to the target.
                const glm::vec2 d = presented.get().value - t;
                offset = d.x * d.x + d.y * d.y > 1.0f ? glm::vec2{0.0f} : d;
                elapsed = engine::Duration{0};
            }
            // The share already adds this frame's delta to the elapsed time, so elapsed may be
            // advanced only afterwards; otherwise the frame would count twice towards the
            // duration.
            offset *= correction_share(easing_settings, elapsed, clock->delta());
            elapsed += clock->delta();
            t += offset;
            // Written unmarked so that next frame's change check sees only the networking layer's writes.
            correction.unmarked() = {offset.x, offset.y};
            if (easing) {
                easing.unmarked() = CorrectionEasing{elapsed};
            } else {
                commands.insert(entity, CorrectionEasing{elapsed});
            }
            // The limit is on the squared length, so easing ends at a thousandth of a unit. Both
            // components go together, and a later correction starts with fresh ones.
            if (offset.x * offset.x + offset.y * offset.y <= 1e-6f) {
                commands.remove<zandrel_network::ClientPositionCorrection>(entity);
                commands.remove<CorrectionEasing>(entity);
            }
        }
        // Stored with the offset included, because the next correction measures its jump from this
        // drawn position.
        presented.set_if_different(PresentedWorldPosition{t});

        float z = transform.get().translation.z;
        if (zandrel_subworld04::arena_slot_at(t)) {
            // The depth from outside is saved only on the first frame in an arena. Saving it again
            // would replace it with an arena depth, and leaving could no longer restore the
            // original.
            if (arena_depth == nullptr) commands.insert(entity, ArenaDepth{z});
            // Inside an arena the depth follows y, so characters further down get a larger z: y 10
            // gives -1 and y -10 gives 1.
            z = -0.1f * t.y;
        } else if (arena_depth != nullptr) {
            commands.remove<ArenaDepth>(entity);
            z = arena_depth->z;
        }
        const glm::vec3 translation{t.x, t.y, z};
        if (transform.get().translation != translation) transform->translation = translation;
    }
}

// Returns an angle between -0.08 and 0.08 radians. At 10.03125 s there have been 80.25 swings, so
// the phase is 0.25, the sine is 1 and the angle is 0.08.
float run_rock_angle(double elapsed_seconds) {
    // The phase is wrapped to one swing in double precision first: a float of the elapsed seconds alone
    // steps by milliseconds after a few hours, a visible jerk at eight swings a second.
    constexpr double kSwingsPerSecond = 8.0;
    const double swings = elapsed_seconds * kSwingsPerSecond;
    const auto phase = static_cast<float>(swings - std::floor(swings));
    return 0.08f * std::sin(phase * 2.0f * std::numbers::pi_v<float>);
}

// All runners share one angle and rock in step. A character that stops is set upright at once,
// without easing out.
void apply_run_motion(engine::Res<engine::VirtualTime> clock,
                      engine::Query<const zandrel_world_data::movement::RunState&,
                                    engine::Mut<engine::Transform>, engine::With<RenderedCharacter>>
                          characters) {
    const glm::quat rocked =
        glm::angleAxis(run_rock_angle(clock->elapsed_seconds_f64()), glm::vec3{0.0f, 0.0f, 1.0f});
    // The glm constructor takes w first, so this is the identity rotation.
    const glm::quat upright{1.0f, 0.0f, 0.0f, 0.0f};
    for (auto [run, transform] : characters) {
        const glm::quat& rotation = run.active ? rocked : upright;
        if (transform.get().rotation != rotation) transform->rotation = rotation;
    }
}

void update_health_bars(engine::Query<const HealthBarFill&, engine::Mut<engine::Transform>> bars,
                        engine::Query<const zandrel_world_data::combat::CharacterHealth&> owners) {
    for (auto [fill, transform] : bars) {
        const auto owner = owners.get(fill.owner);
        // Without health on the owner the bar keeps its last position and width.
        if (!owner) continue;
        const float f = health_fraction(std::get<0>(*owner));
        // The centre moves left as the bar shrinks, which keeps the left edge in place. For a half
        // width h and a quarter of the health, the width is 0.5h and the centre -0.75h, so the
        // left edge stays at -h, as with a full bar.
        const float x = (1.0f - f) * -kHealthBarHalfWidth;
        const float width = 2.0f * kHealthBarHalfWidth * f;
        if (transform.get().translation.x != x || transform.get().scale.x != width) {
            transform->translation.x = x;
            transform->scale.x = width;
        }
    }
}

}  // namespace zandrel_client::presentation
