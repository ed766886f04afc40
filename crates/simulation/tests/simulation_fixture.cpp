// The shared scenario fixture of the simulation tests.
#include "simulation_fixture.hpp"

#include <stdexcept>
#include <vector>

#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"

namespace sim_test {

namespace {

// Throws with the loader's diagnostic instead of returning an error, because no simulation can be
// built without this data. The rules are built while the documents are still in place; only then
// are both moved into the result.
Embedded load() {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    if (!documents) throw std::runtime_error("embedded data does not load: " + documents.error().diagnostic);
    auto rules = zandrel_subzandrel::GameRules::from_documents(*documents);
    if (!rules) throw std::runtime_error("rules do not build: " + rules.error().diagnostic);
    return {std::move(documents).value(), std::move(rules).value()};
}

// Holds damage between the test's call and the system that sends it. It is a resource because a
// test runs outside the schedule and has no message writer.
struct QueuedDamage {
    std::vector<zandrel_simulation::DamageDealt> next_tick;
};

void write_queued_damage(engine::ResMut<QueuedDamage> queued,
                         engine::MessageWriter<zandrel_simulation::DamageDealt> out) {
    for (const auto& d : queued.get().next_tick) out.write(d);
    // Clearing after the loop makes each queued hit count once; without it the same damage would
    // be dealt again on every later tick.
    if (!queued.get().next_tick.empty()) queued->next_tick.clear();
}

}  // namespace

// The local static is filled on the first call and shared by all simulations in the program, so
// tests get it const and copy whatever they want to alter. If loading throws, the next call tries
// again.
const Embedded& embedded() {
    static const Embedded data = load();
    return data;
}

// Puts in place the resources the tick uses, then adds the systems. The world has one spawn point
// at the origin and a default collision catalog and grid; a test that needs something else must
// replace them.
Simulation::Simulation(bool predicting) {
    zandrel_subzandrel::add_game_rules(app, embedded().rules);
    app.insert_resource(wd::respawn::SpawnLayout{{wd::movement::WorldPosition{0.0f, 0.0f}}});
    app.init_resource<zandrel_content::derived::WorldCollisionGeometryCatalog>();
    app.init_resource<zandrel_simulation::WorldColliderGrid>();
    zandrel_simulation::add_simulation_step(app, predicting);
}

engine::Entity Simulation::spawn(const std::string& key, std::uint64_t actor_id,
                                 wd::movement::WorldPosition at, float max_health) {
    const Embedded& e = embedded();
    const auto id = wd::identity::CharacterId::from_text(key);
    const auto mass = id ? e.rules.masses.character(*id) : std::nullopt;
    // An unknown key stops the test here, since a character without a mass would have no walking
    // speed and would fail later in a less obvious place.
    if (!mass) throw std::logic_error("no mass for " + key);
    const float stamina = e.documents.tuning.locomotion.default_max_stamina;
    engine::World& w = world();
    const engine::Entity c = w.spawn_with(
        wd::identity::ActorId{actor_id}, wd::identity::SelectedCharacter{key}, at, *mass,
        wd::movement::MovementVelocity{}, wd::movement::MovementDirection{},
        wd::movement::BodyFacing::Authored, wd::combat::GazeDirection{},
        wd::combat::CharacterHealth{max_health, max_health}, wd::movement::StaminaState{stamina, stamina},
        wd::movement::RunState{}, wd::movement::DashState{}, wd::status::StatusEffectState{},
        wd::life::CharacterLifeState::Alive, wd::life::DeathConfirmationState{}, wd::life::RevivalState{},
        wd::life::RespawnState{});
    // Default intents mean no input. They are present from the start, so a test only overwrites
    // the one it needs through set.
    w.insert(c, wd::input::MovementIntent{});
    w.insert(c, wd::input::GazeIntent{});
    w.insert(c, wd::input::AttackIntent{});
    w.insert(c, wd::input::AttackSecondaryIntent{});
    w.insert(c, wd::input::RunIntent{});
    w.insert(c, wd::input::DashIntent{});
    w.insert(c, wd::input::JumpIntent{});
    w.insert(c, wd::input::FlyIntent{});
    w.insert(c, wd::input::PortalIntent{});
    w.insert(c, wd::input::DeathConfirmIntent{});
    return c;
}

// Must be called before queue_damage, which reaches for the resource created here without checking
// that it exists.
void Simulation::enable_queued_damage() {
    app.init_resource<QueuedDamage>();
    app.add_systems(engine::FixedUpdate, engine::system<write_queued_damage>().in_set(
                                             zandrel_simulation::SimulationSet::GameplayStep));
}

void Simulation::queue_damage(zandrel_simulation::DamageDealt damage) {
    world().resource_mut<QueuedDamage>()->next_tick.push_back(damage);
}

void Simulation::tick(int count) { run_ticks(app, count); }

void run_ticks(engine::App& app, int count) {
    // The step is read from the app, so a frame advances by exactly one tick at any configured
    // rate. A count of zero or less runs nothing.
    const engine::Duration timestep = app.world().resource<engine::FixedTime>()->timestep();
    for (int i = 0; i < count; ++i) app.update_by(timestep);
}

}  // namespace sim_test
