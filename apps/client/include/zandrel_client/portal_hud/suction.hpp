// Being drawn into a portal: pivots under each character's visual and map icon that turn, squeeze, stretch,
// shrink and slide the body toward the portal, and cyan particles spiralling into every swallowing portal.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/portal_hud/portal_hud.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_design/records.hpp"

namespace zandrel_client::portal_hud {

// The embedded design's suction look. The default reads the embedded design and stops the program when
// it does not parse.
struct PortalLook {
    zandrel_design::PortalSuctionLook suction;

    PortalLook();
    explicit PortalLook(zandrel_design::PortalSuctionLook look) : suction(look) {}
};

// The pivots of a rendered character: the visual's first (at its body pivot), then the icon's at (0, 0).
struct DeformPivot {
    std::vector<std::pair<engine::Entity, glm::vec2>> pivots;
};

// Hangs `child` under a pivot P at `pivot` (and a counter-offset Q under P), so that turning or scaling P
// acts about that point while P and Q at rest leave the child where it was. Returns P.
engine::Entity hang_under_pivot(engine::Commands& commands, engine::Entity parent, engine::Entity child,
                                glm::vec2 pivot);

// The pivot's transform while its character is `ticks_left` of `total` ticks from the end of being drawn
// from tile centre `from` into the portal at world point `portal`; `rest` is the pivot's rest offset.
engine::Transform suction_pose(const zandrel_design::PortalSuctionLook& look, glm::vec2 from,
                               glm::vec2 portal, glm::vec2 rest, std::uint16_t ticks_left,
                               std::uint16_t total);
// The pivot's transform outside the suction.
engine::Transform rest_pose(glm::vec2 rest);

// The particle emitter's random generator: one 64-bit LCG step, the top 24 bits as a float in [0, 1).
float next_unit(std::uint64_t& state);

struct SuctionEmitter {
    float accumulator = 0.0f;
    std::uint64_t random = 0;
    std::optional<std::pair<engine::AssetHandle<engine::Mesh>, engine::AssetHandle<engine::ColourMaterial>>>
        assets;
};

void attach_deform_pivots(
    engine::Query<engine::Entity, const tessary::CharacterVisual&,
                  engine::Option<const subzandrel::CharacterIcon&>,
                  engine::With<presentation::RenderedCharacter>, engine::Without<DeformPivot>>
        characters,
    engine::Commands commands);

void animate_suction(
    engine::Res<PortalLook> look,
    engine::Query<engine::Option<const zandrel_world_data::portal::PortalState&>,
                  engine::Option<const zandrel_world_data::subworld::GridMover&>, const DeformPivot&,
                  engine::Option<const engine::CullGroup&>, engine::With<presentation::RenderedCharacter>>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::Without<presentation::RenderedCharacter>> pivots);

void emit_suction_particles(engine::Res<engine::Time> time,
                            engine::Query<const zandrel_world_data::portal::PortalState&,
                                          engine::With<presentation::RenderedCharacter>>
                                characters,
                            engine::Query<engine::Entity, engine::With<SuctionParticle>> particles,
                            engine::Local<SuctionEmitter> emitter, engine::Commands commands,
                            engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                            engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

void move_suction_particles(
    engine::Res<engine::Time> time,
    engine::Query<engine::Entity, engine::Mut<SuctionParticle>, engine::Mut<engine::Transform>> particles,
    engine::Commands commands);

}  // namespace zandrel_client::portal_hud
