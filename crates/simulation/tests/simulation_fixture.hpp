// An application running the real simulation schedule over the embedded design and content at the
// configured tick rate, with helpers to spawn fully equipped characters and to step whole ticks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/respawn.hpp"
#include "zandrel_world_data/status.hpp"

namespace sim_test {

namespace wd = zandrel_world_data;

// The embedded documents and every rule and catalog built from them, loaded once per test program.
struct Embedded {
    zandrel_subzandrel::GameDocuments documents;
    zandrel_subzandrel::GameRules rules;
};
const Embedded& embedded();

// Exactly `count` frames of one fixed timestep each: one tick per frame at whatever rate is registered.
void run_ticks(engine::App& app, int count = 1);

class Simulation {
  public:
    // `predicting`: the client's form; otherwise the server's.
    explicit Simulation(bool predicting = true);

    engine::App app;
    engine::World& world() { return app.world(); }

    // A living character of `key` with every component the tick reads: full health `max_health`, full
    // stamina from the tuning, its mass from the mass catalog, no input.
    engine::Entity spawn(const std::string& key, std::uint64_t actor_id, wd::movement::WorldPosition at,
                         float max_health = 100.0f);

    // Lets tests deal damage: queued messages are written by a system of the gameplay step on the next
    // tick, as a real cause would write them.
    void enable_queued_damage();
    void queue_damage(zandrel_simulation::DamageDealt damage);

    // Exactly `count` fixed ticks, one frame each.
    void tick(int count = 1);

    template <class T>
    const T& get(engine::Entity e) {
        const T* value = world().get<T>(e);
        if (value == nullptr) throw std::logic_error("component missing");
        return *value;
    }
    template <class T>
    void set(engine::Entity e, T value) {
        world().insert(e, std::move(value));
    }
};

}  // namespace sim_test
