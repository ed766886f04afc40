// The embedded tuning, design records, runtime configuration and content, with every catalog the server
// derives from them, loaded once per program for the headless simulation.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/result.hpp"
#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_simulation/abilities.hpp"
#include "zandrel_simulation/mass_catalog.hpp"

namespace sim_harness {

// One line saying what could not be built.
struct HarnessError {
    std::string text;
    friend bool operator==(const HarnessError&, const HarnessError&) = default;
};
inline const std::string& to_string(const HarnessError& error) { return error.text; }

struct EmbeddedData {
    zandrel_design::ZandrelDesign tuning;
    zandrel_design::GameDesign design;
    zandrel_configs::RuntimeConfig config;
    zandrel_content::manifest::RuntimeContent content;
    zandrel_content::derived::CharacterHurtGeometryCatalog hurt;
    zandrel_content::derived::CharacterCollisionGeometryCatalog collision;
    zandrel_content::derived::HammerCombatGeometry hammer;
    zandrel_content::derived::MageEyeGeometry eyes;
    zandrel_content::derived::CharacterHealthCatalog health;
    zandrel_simulation::CharacterMassCatalog masses;
    zandrel_simulation::CharacterAbilityCatalog abilities;
};

// Loaded on the first call; every later call answers with the same data or the same error.
engine::Result<const EmbeddedData*, HarnessError> embedded_data();

}  // namespace sim_harness
