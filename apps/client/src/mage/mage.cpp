// Pupil tint while the mage charges, and the beam bars after it fires.
#include "zandrel_client/mage/mage.hpp"
#include "engine/ecs/ecs.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <glm/gtc/quaternion.hpp>

namespace zandrel_client::mage {

using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;

engine::Colour pupil_charge_colour(float t) {
    t = std::min(std::max(t, 0.0f), 1.0f);
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = kRestPupil[i] + t * (kChargedPupil[i] - kRestPupil[i]);
    return engine::Colour::srgb(c[0], c[1], c[2], 1.0f);
}

void apply_mage_eye_charge(engine::Res<zandrel_simulation::MageAttackRules> rules,
                           engine::Query<const MageAttackState&> owners,
                           engine::Query<const eyes::EyePupil&, const engine::ColourMaterial2d&> pupils,
                           engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    // Most pupils share a charge (none), and the colour costs a conversion from sRGB.
    std::optional<std::pair<float, engine::Colour>> last;
    for (auto [pupil, material] : pupils) {
        float t = 0.0f;
        if (const auto owner = owners.get(pupil.owner)) {
            const MageAttackState& state = std::get<0>(*owner);
            if (state.phase == MageAttackPhase::Charging) t = rules->charge_progress(state.charge_ticks);
        }
        // The store answers a null handle with its first slot, which is some other entity's material.
        if (material.material.is_null()) continue;
        if (!last || last->first != t) last.emplace(t, pupil_charge_colour(t));
        // Written every frame: the pupil has no memory of its own, the attack state is the truth.
        if (engine::ColourMaterial* m = materials->get_mut(material.material)) m->colour = last->second;
    }
}

namespace {

engine::Sprite beam_sprite() {
    engine::Sprite sprite;
    sprite.colour = engine::Colour::srgb(kBeamColour[0], kBeamColour[1], kBeamColour[2], 1.0f);
    sprite.custom_size = glm::vec2{1.0f, 1.0f};
    return sprite;
}

}  // namespace

void sync_mage_beam_visuals(engine::Commands commands, engine::Res<zandrel_simulation::MageAttackRules> rules,
                            engine::Query<engine::Entity, const MageAttackState&> characters,
                            engine::Query<engine::Entity, const MageBeamVisual&> bars,
                            engine::Local<BeamBars> index) {
    index->clear();
    for (auto [bar, visual] : bars) index->push_back({{visual.owner, visual.side}, bar});
    // A later bar with the same key replaces an earlier one: the stable sort keeps their order, and of each
    // run of equal keys the last stays.
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(index->begin(), index->end(), by_key);
    const auto last = std::unique(index->rbegin(), index->rend(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    index->erase(index->begin(), last.base());

    for (auto [owner, state] : characters) {
        for (const MageBeamSide side : {MageBeamSide::Left, MageBeamSide::Right}) {
            const std::pair key{owner, side};
            const auto at =
                std::lower_bound(index->begin(), index->end(), std::pair{key, engine::Entity{}}, by_key);
            if (at != index->end() && at->first == key) continue;
            // Each owner and side comes once, so the new bar needs no entry of its own.
            commands.spawn(MageBeamVisual{owner, side}, beam_sprite(),
                           engine::Transform::from_xyz(0.0f, 0.0f, kBeamDepth), engine::Visibility::Hidden);
        }
    }

    for (auto [bar, visual] : bars) {
        const auto owner = characters.get(visual.owner);
        if (!owner) {
            commands.despawn(bar);
            continue;
        }
        const MageAttackState& state = std::get<1>(*owner);
        const auto& beam = visual.side == MageBeamSide::Left ? state.left_beam : state.right_beam;
        const auto segment = zandrel_simulation::visible_beam_segment(*rules, state, beam);
        if (segment) {
            const float dx = segment->end.x - segment->start.x;
            const float dy = segment->end.y - segment->start.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (std::isfinite(length) && length > 1.1920929e-7f && std::isfinite(beam.width) &&
                beam.width > 0.0f) {
                const float angle = std::atan2(dy, dx);
                engine::Transform t;
                t.translation = {(segment->start.x + segment->end.x) * 0.5f,
                                 (segment->start.y + segment->end.y) * 0.5f, kBeamDepth};
                t.rotation = glm::quat(std::cos(angle * 0.5f), 0.0f, 0.0f, std::sin(angle * 0.5f));
                t.scale = {length, beam.width, 1.0f};
                commands.entity(bar).insert(t).insert(engine::Visibility::Visible);
                continue;
            }
        }
        commands.insert(bar, engine::Visibility::Hidden);
    }
}

void cleanup_mage_beams(engine::Commands commands,
                        engine::Query<engine::Entity, engine::With<MageBeamVisual>> bars) {
    for (auto [bar] : bars) commands.despawn(bar);
}

}  // namespace zandrel_client::mage
