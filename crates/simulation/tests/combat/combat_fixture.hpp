// Shared scaffolding of the combat scenarios: the built-in design and content loaded once, the real
// simulation step at 60 Hz, and a recorder of the damage each tick produces.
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
        using namespace zandrel_simulation;
        app.insert_resource(HammerAttackRules::from_design(kRate, design().hammer).value());
        app.insert_resource(
            HammerStrikeRules::from_design(kRate, design().hammer, design().hammer_strike, hammer_geometry())
                .value());
        app.insert_resource(MageAttackRules::from_design(kRate, design().mage, design().eye_beams).value());
        app.insert_resource(mage_eyes());
        // The built-in runtime configuration's rate.
        app.insert_resource(WorldSeparationStep::from_rate(3.0f, kRate).value());
        app.insert_resource(DamageLog{});
        app.add_systems(engine::FixedPostUpdate, engine::system<record_damage>());
    }
    const std::vector<zandrel_simulation::DamageDealt>& damage() {
        return app.world().resource<DamageLog>()->messages;
    }
};

// Runs `count` frames of one 60 Hz tick each.
inline void run_ticks(engine::App& app, int count = 1) {
    for (int i = 0; i < count; ++i) app.update_by(engine::Duration(16'666'667));
}

}  // namespace combat_test
