// The shared scenario fixture of the simulation tests.
#include "simulation_fixture.hpp"

#include <stdexcept>
#include <vector>

#include "zandrel_simulation/aim.hpp"
#include "zandrel_simulation/exertion.hpp"
#include "zandrel_simulation/life.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"

namespace sim_test {

namespace {

template <class R>
auto must(R result, const char* what) {
    if (!result) throw std::runtime_error(std::string("embedded data does not load: ") + what);
    return std::move(result).value();
}

Embedded load() {
    using namespace zandrel_content::derived;
    Embedded e;
    e.tuning = must(zandrel_design::load_zandrel_embedded(), "tuning");
    e.design = must(zandrel_design::load_embedded(), "design");
    e.content = must(zandrel_content::manifest::RuntimeContent::load_embedded(), "content");
    e.hurt = must(CharacterHurtGeometryCatalog::from_content(e.content), "hurt geometry");
    e.collision = must(CharacterCollisionGeometryCatalog::from_content(e.content), "collision geometry");
    e.hammer = must(HammerCombatGeometry::from_content(e.content), "hammer geometry");
    e.mass_geometry =
        must(CharacterMassGeometryCatalog::from_content(e.content, e.design.mass_model), "mass");
    e.masses =
        must(zandrel_simulation::CharacterMassCatalog::from_geometry(e.tuning, e.mass_geometry), "masses");
    return e;
}

struct QueuedDamage {
    std::vector<zandrel_simulation::DamageDealt> next_tick;
};

void write_queued_damage(engine::ResMut<QueuedDamage> queued,
                         engine::MessageWriter<zandrel_simulation::DamageDealt> out) {
    for (const auto& d : queued.get().next_tick) out.write(d);
    if (!queued.get().next_tick.empty()) queued->next_tick.clear();
}

}  // namespace

const Embedded& embedded() {
    static const Embedded data = load();
    return data;
}

Simulation::Simulation(bool predicting) {
    using namespace zandrel_simulation;
    const Embedded& e = embedded();
    app.insert_resource(must(MovementStep::from_ticks_per_second(kRate), "movement step"));
    app.insert_resource(must(ExertionRules::from_design(kRate, e.tuning.locomotion), "exertion"));
    app.insert_resource(must(CharacterLifeRules::from_design(kRate, e.tuning.health), "life"));
    app.insert_resource(must(WeaponAimRules::from_design(kRate, e.tuning.weapon_aim), "aim"));
    app.insert_resource(wd::respawn::SpawnLayout{{wd::movement::WorldPosition{0.0f, 0.0f}}});
    app.insert_resource(e.hurt);
    app.insert_resource(e.collision);
    app.insert_resource(e.hammer);
    app.init_resource<zandrel_content::derived::WorldCollisionGeometryCatalog>();
    app.init_resource<WorldColliderGrid>();
    add_simulation_step(app, predicting);
}

engine::Entity Simulation::spawn(const std::string& key, std::uint64_t actor_id,
                                 wd::movement::WorldPosition at, float max_health) {
    const Embedded& e = embedded();
    const auto id = wd::identity::CharacterId::new_(key);
    const auto mass = id ? e.masses.character(*id) : std::nullopt;
    if (!mass) throw std::logic_error("no mass for " + key);
    const float stamina = e.tuning.locomotion.default_max_stamina;
    engine::World& w = world();
    const engine::Entity c = w.spawn_with(
        wd::identity::ActorId{actor_id}, wd::identity::SelectedCharacter{key}, at, *mass,
        wd::movement::MovementVelocity{}, wd::movement::MovementDirection{},
        wd::movement::BodyFacing::Authored, wd::combat::GazeDirection{},
        wd::combat::CharacterHealth{max_health, max_health}, wd::movement::StaminaState{stamina, stamina},
        wd::movement::RunState{}, wd::movement::DashState{}, wd::status::StatusEffectState{},
        wd::life::CharacterLifeState::Alive, wd::life::DeathConfirmationState{}, wd::life::RevivalState{},
        wd::life::RespawnState{});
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

void Simulation::enable_queued_damage() {
    app.init_resource<QueuedDamage>();
    app.add_systems(engine::FixedUpdate, engine::system<write_queued_damage>().in_set(
                                             zandrel_simulation::SimulationSet::GameplayStep));
}

void Simulation::queue_damage(zandrel_simulation::DamageDealt damage) {
    world().resource_mut<QueuedDamage>()->next_tick.push_back(damage);
}

void Simulation::tick(int count) {
    for (int i = 0; i < count; ++i) app.update_by(engine::kDefaultTimestep);
}

}  // namespace sim_test
