// Every rule resource and derived catalog of the fixed tick (simulation and Overworld), built in one place
// from the runtime configuration, the design and the content, and the one registration that puts them
// into an application together with the fixed timestep of the same tick rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/app.hpp"
#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_simulation/abilities.hpp"
#include "zandrel_simulation/aim.hpp"
#include "zandrel_simulation/combat/hammer_attack.hpp"
#include "zandrel_simulation/combat/hammer_strike.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_simulation/exertion.hpp"
#include "zandrel_simulation/life.hpp"
#include "zandrel_simulation/mass_catalog.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/spatial/separation.hpp"
#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/tile_steps.hpp"

namespace zandrel_subzandrel {

// The first loader or builder that failed, in both of its forms.
struct GameRulesError {
    std::string text;        // its display form: one line
    std::string diagnostic;  // its diagnostic form, what a program prints after "Error: "
    friend bool operator==(const GameRulesError&, const GameRulesError&) = default;
};

// A failed check of a value (kind "InvalidData" or "InvalidInput"): the text, and as diagnostic the kind
// with the text quoted, e.g. InvalidData("…").
GameRulesError kinded_error(std::string_view kind, std::string_view text);

// The documents built into the program, parsed.
struct GameDocuments {
    zandrel_configs::RuntimeConfig config;
    zandrel_design::ZandrelDesign tuning;
    zandrel_design::GameDesign design;
    zandrel_content::manifest::RuntimeContent content;

    // Runtime configuration from `config_toml`, then the embedded tuning, design records and content, in
    // the order of the start-up. A TOML error's diagnostic is one line: message, key path, line, column.
    static engine::Result<GameDocuments, GameRulesError> load(std::string_view config_toml);
    // load() of the embedded configuration.
    static engine::Result<GameDocuments, GameRulesError> load_embedded();
};

// Which tick the rules serve: the client's predicting tick needs none of what only the authoritative
// tick reads (strikes, separation from the world, what characters are equipped with).
enum class RulesForm { Predicting, Authoritative };

// Every rule and catalog of the tick at one tick rate; read-only resources once registered.
struct GameRules {
    RulesForm form = RulesForm::Authoritative;
    std::uint32_t ticks_per_second = 0;
    std::chrono::nanoseconds tick_duration{0};  // 1 / ticks_per_second, the fixed clock's step

    // Built from the tick rate, the tuning and the design records.
    zandrel_simulation::MovementStep movement;
    movement::TileStepRules tile_steps;
    jump::JumpRules jumps;
    zandrel_simulation::ExertionRules exertion;
    zandrel_simulation::CharacterLifeRules life;
    zandrel_simulation::WeaponAimRules aim;
    zandrel_simulation::HammerAttackRules hammer_attack;
    zandrel_simulation::MageAttackRules mage_attack;
    // Read by the authoritative form only; left at their defaults for the predicting form.
    zandrel_simulation::HammerStrikeRules hammer_strike;
    zandrel_simulation::WorldSeparationStep world_separation;

    // Derived from the content (and the design where it weighs the geometry).
    zandrel_content::derived::HammerCombatGeometry hammer_geometry;
    zandrel_content::derived::CharacterHurtGeometryCatalog hurt;
    zandrel_content::derived::MageEyeGeometry mage_eyes;
    zandrel_content::derived::CharacterCollisionGeometryCatalog collision;
    // What the authoritative side equips its characters with (maximum health, mass, abilities); left
    // empty for the predicting form.
    zandrel_content::derived::CharacterHealthCatalog health;
    zandrel_simulation::CharacterMassCatalog masses;
    zandrel_simulation::CharacterAbilityCatalog abilities;

    // A step of the caller's own between two of the building's; a returned error ends the building there.
    using Interlude = std::function<std::optional<GameRulesError>()>;
    struct Interludes {
        Interlude after_geometry;    // the client builds its character asset library here
        Interlude after_tile_steps;  // and opens its gamepads here
    };

    // Everything at the rate of `documents.config.simulation`, in the start-up's order: the content's
    // geometry, the first interlude, the tile-step length, the second interlude, the tick duration, the
    // movement step, the rules of the predicting tick, then, for the authoritative form only, what only
    // the authoritative tick reads. Stops at the first failure.
    static engine::Result<GameRules, GameRulesError> from_documents(
        const GameDocuments& documents, const Interludes& interludes = {},
        RulesForm form = RulesForm::Authoritative);
    // from_documents over the embedded documents.
    static engine::Result<GameRules, GameRulesError> load_embedded();
};

// Sets the fixed clock's step to the rules' tick duration. The rules are the clock's only writer: the
// networking layer and the session read the step from the clock or take it from the rules.
void set_fixed_clock(engine::App& app, const GameRules& rules);

// Inserts every rule resource and catalog of `rules` (of the predicting form, only those its tick reads)
// and sets the fixed clock from them, so that the clock and the per-tick rules cannot disagree.
void add_game_rules(engine::App& app, GameRules rules);

}  // namespace zandrel_subzandrel
