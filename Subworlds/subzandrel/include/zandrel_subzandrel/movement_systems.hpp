// The Overworld's tile-step systems, the contact messages of steps about to begin, the switch that keeps
// Overworld characters from attacking, running or dashing, and the one registration of the whole
// Overworld step into a schedule.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_subzandrel/tile_contacts.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_subzandrel/tile_steps.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::movement {

// A character is about to step onto the tile of an Ankh with this link.
struct AnkhContact {
    engine::Entity entity;
    std::uint32_t link = 0;
    friend bool operator==(const AnkhContact&, const AnkhContact&) = default;
};

// A character is about to step onto `tile`, which `other` holds or is heading for.
struct TileCollision {
    engine::Entity entity;
    engine::Entity other;
    TileCoord tile;
    friend bool operator==(const TileCollision&, const TileCollision&) = default;
};

// Begins and advances tile steps and sets the stepping velocity; the position moves later in the tick.
using TileSteppers =
    engine::Query<const SubworldId&, const MovementIntent&, const WorldPosition&,
                  engine::Mut<MovementVelocity>, engine::Mut<GridMover>,
                  engine::Option<const CharacterLifeState&>, engine::Option<const JumpState&>,
                  engine::Option<const PortalState&>, engine::Option<const CharacterMass&>>;
void advance_tile_steps(engine::Res<TileStepRules> rules, engine::Res<zandrel_simulation::MovementStep> step,
                        engine::OptionRes<jump::ReservedTiles> reserved, TileSteppers characters);

// Working storage of detect_tile_contacts, kept between ticks so that a tick allocates nothing.
struct ContactScratch {
    std::vector<ContactCharacter> characters;
    std::vector<engine::Entity> entities;
    std::vector<AnkhPlacement> ankhs;
};

// Reports, before the steps begin, the Ankhs and other characters that this tick's new steps run into:
// at most one message per character. A contact does not stop the step.
using PlacedAnkhs =
    engine::Query<const zandrel_world_data::subworld::Ankh&, const SubworldId&, const WorldPosition&>;
using ContactSteppers = engine::Query<engine::Entity, const SubworldId&, const MovementIntent&,
                                      const GridMover&, engine::Option<const CharacterLifeState&>,
                                      engine::Option<const JumpState&>, engine::Option<const PortalState&>>;
void detect_tile_contacts(engine::OptionRes<jump::ReservedTiles> reserved,
                          engine::MessageWriter<AnkhContact> ankh_contacts,
                          engine::MessageWriter<TileCollision> collisions,
                          engine::Local<ContactScratch> scratch, PlacedAnkhs ankhs,
                          ContactSteppers characters);

// Overworld characters never attack, run or dash: their four intents are switched off whatever the
// player pressed. Not registered by add_subzandrel_step: the caller runs it right after the tick's input
// has been copied into the intents.
using GridIntentHolders =
    engine::Query<const SubworldId&, engine::Mut<zandrel_world_data::input::AttackIntent>,
                  engine::Mut<zandrel_world_data::input::AttackSecondaryIntent>,
                  engine::Mut<zandrel_world_data::input::RunIntent>,
                  engine::Mut<zandrel_world_data::input::DashIntent>>;
void clear_grid_intents(GridIntentHolders characters);

// Adds the Overworld step to `schedule`: its messages and its two tile resources (each only when
// missing) and its systems, ordered between the simulation's update_exertion and its collision set.
// The predicting form (the client) leaves out drive_view.
void add_subzandrel_step(engine::App& app, bool predicting,
                         engine::ScheduleLabel schedule = engine::FixedUpdate);

}  // namespace zandrel_subzandrel::movement
