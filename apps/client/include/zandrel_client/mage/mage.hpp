// The mage's eye-beam attack on screen: pupils that redden while it charges, and one red bar per fired
// beam along the part of the beam in flight.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/material.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_world_data/combat.hpp"

namespace zandrel_client::mage {

enum class MageBeamSide : std::uint8_t { Left, Right };

// A beam bar entity: no parent, world metres, default layer.
struct MageBeamVisual {
    engine::Entity owner;
    MageBeamSide side = MageBeamSide::Left;
    friend bool operator==(const MageBeamVisual&, const MageBeamVisual&) = default;
};

inline constexpr float kBeamDepth = 12.0f;

// sRGB, alpha 1.
inline constexpr float kRestPupil[3] = {0.01f, 0.008f, 0.01f};
inline constexpr float kChargedPupil[3] = {0.95f, 0.015f, 0.025f};
inline constexpr float kBeamColour[3] = {1.0f, 0.015f, 0.025f};

// The pupil's colour at a charge share t (clamped to 0 … 1), blended on the sRGB values.
engine::Colour pupil_charge_colour(float t);

void apply_mage_eye_charge(engine::Res<zandrel_simulation::MageAttackRules> rules,
                           engine::Query<const zandrel_world_data::combat::MageAttackState&> owners,
                           engine::Query<const eyes::EyePupil&, const engine::ColourMaterial2d&> pupils,
                           engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

// The bars by (owner, side), sorted, one entry a key: rebuilt every frame without a node per bar.
using BeamBars = std::vector<std::pair<std::pair<engine::Entity, MageBeamSide>, engine::Entity>>;

void sync_mage_beam_visuals(
    engine::Commands commands, engine::Res<zandrel_simulation::MageAttackRules> rules,
    engine::Query<engine::Entity, const zandrel_world_data::combat::MageAttackState&> characters,
    engine::Query<engine::Entity, const MageBeamVisual&> bars, engine::Local<BeamBars> index);

// On leaving the game screen: the bars go with the game. Their owners leave with the connection, but the
// bars are only ever despawned by the sync above, which runs in the game screen alone, so without this
// they would stay on the selection screen until the next game.
void cleanup_mage_beams(engine::Commands commands,
                        engine::Query<engine::Entity, engine::With<MageBeamVisual>> bars);

}  // namespace zandrel_client::mage
