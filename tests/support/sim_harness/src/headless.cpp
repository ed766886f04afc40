// The headless application: rule resources from the embedded data, the tick in either form with the
// client's input path into the intents, and characters equipped as the server equips them.
#include "sim_harness/headless.hpp"

#include <fmt/format.h>

#include <utility>

#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_subworld04/arena_plugin.hpp"
#include "zandrel_subzandrel/movement_systems.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/respawn.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace sim_harness {

namespace {

namespace wd = zandrel_world_data;
using namespace wd::input;
using zandrel_network::PlayerInputState;

}  // namespace

// Runs the game's fixed tick in an app without a network. create() installs the rules, the systems
// and the state tables; the spawn functions then fill the world. A frame is one begin_frame(),
// then set_input() and tick() or replay_tick() as often as needed, and step() is the frame with a
// single tick. Each run notes which messages it wrote, so that state_hash() and first_difference()
// cover the world and the last tick's messages. capture() and restore() leave the work to the
// state tables.
HeadlessSim::HeadlessSim(Form form, const EmbeddedData& data) : form_(form), data_(&data) {}

HeadlessSim::~HeadlessSim() = default;

engine::Result<std::unique_ptr<HeadlessSim>, HarnessError> HeadlessSim::create(Form form,
                                                                               SimOptions options) {
    using namespace zandrel_simulation;
    auto loaded = embedded_data();
    if (!loaded) return engine::Err(loaded.error());
    const EmbeddedData& e = **loaded;

    std::unique_ptr<HeadlessSim> sim(new HeadlessSim(form, e));
    sim->ticks_per_second_ = e.rules.ticks_per_second;
    engine::App& app = sim->app_;
    zandrel_subzandrel::add_game_rules(app, e.rules);
    app.insert_resource(wd::respawn::SpawnLayout{std::move(options.spawn_points)});
    app.add_plugins(zandrel_subworld04::ArenaPlugin{});

    // Both steps get the same flag, so that the whole tick is built in one form.
    const bool predicting = form == Form::Predicting;
    add_simulation_step(app, predicting);
    zandrel_subzandrel::movement::add_subzandrel_step(app, predicting);
    // The client's input path; without a network there is no timeline to wait for, so no run condition.
    using zandrel_network::PredictionSet;
    // The chain fixes the order: the tick's input is applied first, so clear_grid_intents() acts
    // on this tick's values rather than the last one's.
    app.add_systems(engine::FixedUpdate,
                    engine::chain(engine::system<zandrel_network::apply_tick_player_input>(),
                                  engine::system<zandrel_subzandrel::movement::clear_grid_intents>())
                        .in_set(PredictionSet::PrepareInput));
    // Without this order the scheduler could run the gameplay step before the input is in, and the
    // characters would act a tick late.
    app.configure_sets(engine::FixedUpdate,
                       engine::chain(PredictionSet::PrepareInput, SimulationSet::GameplayStep));

    // The tables come last, once the plugin and both steps have set up the world they describe.
    // The marks give state_hash() a span per message type even before the first tick.
    sim->tables_ = std::make_unique<StateTables>(app.world());
    sim->last_tick_messages_ = sim->tables_->message_marks(app.world());
    return sim;
}

engine::Result<engine::Entity, HarnessError> HeadlessSim::spawn_character(const CharacterSpawn& spawn) {
    const zandrel_subzandrel::GameRules& e = data_->rules;
    const auto id = wd::identity::CharacterId::from_text(spawn.character);
    // The lookups run only for a valid id, so a malformed name, a missing mass and missing health
    // all end in the same error. Every error return in this function comes before the first change
    // to the world, so a failed spawn leaves nothing behind.
    const auto mass = id ? e.masses.character(*id) : std::nullopt;
    const auto max_hp = id ? e.health.max_hp(*id) : std::nullopt;
    if (!mass || !max_hp)
        return engine::Err(HarnessError{fmt::format("unknown character '{}'", spawn.character)});

    engine::World& w = world();
    wd::movement::WorldPosition position{};
    wd::subworld::SubworldId subworld{};
    std::optional<wd::subworld::GridMover> mover;
    std::optional<wd::subworld::ArenaInstance> arena;
    if (const auto* overworld = std::get_if<OverworldPlacement>(&spawn.placement)) {
        const auto tile =
            zandrel_subzandrel::world_map::tile_of_position({overworld->position.x, overworld->position.y});
        // The character is moved to the centre of the tile it was placed in, so that its position
        // and the mover's tile agree from the start.
        const glm::vec2 centre = zandrel_subzandrel::world_map::tile_center(tile);
        position = {centre.x, centre.y};
        subworld.value = 1;
        mover = wd::subworld::GridMover{tile, std::nullopt, 0, 0};
    } else {
        const auto& place = std::get<ArenaPlacement>(spawn.placement);
        const auto* arenas = w.resource<zandrel_subworld04::Arenas>();
        // An arena already in this slot is reused as it is, and the requested room is then
        // ignored; the character's ArenaInstance takes its room from the map actually used.
        const zandrel_subworld04::Subworld04Map* existing = arenas->get(place.slot);
        const zandrel_subworld04::Subworld04Map map =
            existing ? *existing
                     : zandrel_subworld04::Subworld04Map::from_room(place.slot, place.room_x, place.room_y);
        if (place.position) {
            // A given position must map back to the requested slot; otherwise the body would stand
            // in one arena while its component named another.
            if (zandrel_subworld04::arena_slot_at({place.position->x, place.position->y}) != place.slot)
                return engine::Err(
                    HarnessError{fmt::format("position ({}, {}) lies outside arena {}", place.position->x,
                                             place.position->y, place.slot)});
            position = *place.position;
        } else {
            // Two cells of open ground all round, so that the body starts clear of trees.
            const auto open = map.open_ground_position(spawn.actor_id, 2);
            if (!open)
                return engine::Err(HarnessError{fmt::format("arena {} has no open ground", place.slot)});
            position = {open->x, open->y};
        }
        // A new arena marks the registry changed, so the collider sync takes it up on the next tick.
        if (!existing) w.resource_mut<zandrel_subworld04::Arenas>()->insert(map);
        subworld.value = 4;
        arena = wd::subworld::ArenaInstance{map.slot, static_cast<std::uint16_t>(map.room_x),
                                            static_cast<std::uint16_t>(map.room_y)};
    }

    const float stamina = data_->documents.tuning.locomotion.default_max_stamina;
    // Stamina and health start full: current and maximum get the same value.
    const engine::Entity c = w.spawn_with(
        wd::identity::ActorId{spawn.actor_id}, wd::identity::PlayerOwner{spawn.owner},
        wd::identity::SelectedCharacter{spawn.character}, wd::identity::TeamId{spawn.team}, *mass, subworld,
        position, wd::movement::MovementDirection{}, wd::movement::MovementVelocity{},
        wd::movement::BodyFacing::Authored, wd::movement::StaminaState{stamina, stamina},
        wd::movement::RunState{}, wd::movement::DashState{}, wd::combat::GazeDirection{},
        wd::combat::CharacterHealth{*max_hp, *max_hp}, wd::status::StatusEffectState{},
        wd::life::CharacterLifeState::Alive, wd::life::DeathConfirmationState{}, wd::life::RevivalState{},
        wd::life::RespawnState{}, wd::jump::CameraRadius{11, 6}, wd::jump::CameraFollow::Entity,
        wd::jump::VisionRadius{1, 1});
    // Exactly one of the two is set: a GridMover in the overworld, an ArenaInstance in an arena.
    if (mover) w.insert(c, *mover);
    if (arena) w.insert(c, *arena);
    // A remote character gets neither input state nor intents, and set_input() recognises it by
    // the missing PlayerInputState.
    if (!spawn.remote) {
        w.insert(c, PlayerInputState{});
        w.insert(c, MovementIntent{});
        w.insert(c, GazeIntent{});
        w.insert(c, AttackIntent{});
        w.insert(c, AttackSecondaryIntent{});
        w.insert(c, RunIntent{});
        w.insert(c, DashIntent{});
        w.insert(c, JumpIntent{});
        w.insert(c, FlyIntent{});
        w.insert(c, PortalIntent{});
        w.insert(c, DeathConfirmIntent{});
    }
    engine::Commands commands = w.commands();
    engine::EntityCommands entity = commands.entity(c);
    e.abilities.insert_ability_state(*id, entity);
    // The ability state is only queued as commands until this flush; without it the caller would
    // get a character that is not fully equipped yet.
    w.flush();
    return c;
}

engine::Entity HeadlessSim::spawn_ankh(std::uint32_t link, wd::movement::WorldPosition position) {
    // Snapped to the tile centre, as characters in the overworld are.
    const glm::vec2 centre = zandrel_subzandrel::world_map::tile_center(
        zandrel_subzandrel::world_map::tile_of_position({position.x, position.y}));
    return world().spawn_with(wd::subworld::Ankh{link}, wd::subworld::SubworldId{1},
                              wd::movement::WorldPosition{centre.x, centre.y});
}

void HeadlessSim::set_input(engine::Entity character, const PlayerInput& input) {
    // Inserting replaces the previous input. The test keeps this call from giving a remote
    // character an input component it was spawned without.
    if (world().has<PlayerInputState>(character)) world().insert(character, PlayerInputState{input});
}

void HeadlessSim::run_fixed() {
    engine::World& w = world();
    // Message ids only grow, so the end ids before and after the run enclose what this tick wrote.
    // With 40 before and 43 after, the span is [40, 43), three messages; a tick that writes none
    // gets an empty span. The marks and messages() share one order, which is why a single index
    // serves both.
    std::vector<MessageSpan> marks = tables_->message_marks(w);
    engine::run_fixed_main(w);
    for (std::size_t i = 0; i < marks.size(); ++i) marks[i].end = tables_->messages()[i].end_id(w);
    last_tick_messages_ = std::move(marks);
}

void HeadlessSim::step() {
    begin_frame();
    tick();
}

// Kept apart from tick() so that a frame replaying several ticks updates the message buffers once,
// not once per tick.
void HeadlessSim::begin_frame() { world().update_messages(); }

void HeadlessSim::tick() { run_fixed(); }

void HeadlessSim::replay_tick() {
    // The flag is up only while the replayed tick runs, so systems can tell it from a new one;
    // left set, it would make the next tick() look like a replay.
    world().resource<engine::Rollback>()->active = true;
    run_fixed();
    world().resource<engine::Rollback>()->active = false;
}

WorldSnapshot HeadlessSim::capture() const { return tables_->capture(world()); }

engine::Result<void, HarnessError> HeadlessSim::restore(const WorldSnapshot& snapshot) {
    // Only the world goes back: last_tick_messages_ still describes the last tick run, so run a
    // tick before hashing or comparing again.
    return tables_->restore(world(), snapshot);
}

std::uint64_t HeadlessSim::state_hash() const { return tables_->hash(world(), last_tick_messages_); }

std::optional<Difference> first_difference(const HeadlessSim& a, const HeadlessSim& b) {
    // The tables of a read both worlds, so both must be set up alike. Each world brings its own
    // spans, because replayed ticks write their messages again and the ids drift apart.
    return a.tables().first_difference(a.world(), a.last_tick_messages(), b.world(), b.last_tick_messages());
}

}  // namespace sim_harness
