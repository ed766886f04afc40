// Shared scaffolding of the combat scenarios: the built-in design and content loaded once, the real
// simulation step at the configured rate, and a recorder of the damage each tick produces.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "simulation_fixture.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_simulation/combat/hammer_attack.hpp"
#include "zandrel_simulation/combat/hammer_strike.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/separation.hpp"

namespace combat_test {

// The rate at which the builder tests work out their expected figures (those of the documents).
inline constexpr std::uint32_t kRate = 60;

inline const zandrel_design::GameDesign& design() {
    static const zandrel_design::GameDesign loaded = [] {
        auto d = zandrel_design::load_embedded();
        if (!d) ADD_FAILURE() << "embedded design does not load";
        return std::move(d).value();
    }();
    return loaded;
}

inline const zandrel_content::manifest::RuntimeContent& content() {
    static const zandrel_content::manifest::RuntimeContent loaded = [] {
        auto c = zandrel_content::manifest::RuntimeContent::load_embedded();
        if (!c) ADD_FAILURE() << "embedded content does not load";
        return std::move(c).value();
    }();
    return loaded;
}

inline const zandrel_content::derived::HammerCombatGeometry& hammer_geometry() {
    static const auto g = zandrel_content::derived::HammerCombatGeometry::from_content(content()).value();
    return g;
}

inline const zandrel_content::derived::MageEyeGeometry& mage_eyes() {
    static const auto g = zandrel_content::derived::MageEyeGeometry::from_content(content()).value();
    return g;
}

inline const zandrel_content::derived::CharacterHurtGeometryCatalog& hurt_catalog() {
    static const auto g =
        zandrel_content::derived::CharacterHurtGeometryCatalog::from_content(content()).value();
    return g;
}

// Every DamageDealt of the ticks run so far, in the order written.
struct DamageLog {
    std::vector<zandrel_simulation::DamageDealt> messages;
};

inline void record_damage(engine::MessageReader<zandrel_simulation::DamageDealt> reader,
                          engine::ResMut<DamageLog> log) {
    for (const auto& message : reader.read()) log->messages.push_back(message);
}

// The real simulation step with every rule resource of the tick (the shared scenario fixture), plus a
// recorder of the damage written on each tick.
struct CombatScene : sim_test::Simulation {
    explicit CombatScene(bool predicting) : Simulation(predicting) {
        app.insert_resource(DamageLog{});
        app.add_systems(engine::FixedPostUpdate, engine::system<record_damage>());
    }
    const std::vector<zandrel_simulation::DamageDealt>& damage() {
        return app.world().resource<DamageLog>()->messages;
    }
};

using sim_test::run_ticks;

}  // namespace combat_test
