// Builds the tick's rules and catalogs from the documents and registers them with the fixed timestep.
#include "zandrel_subzandrel/game_rules.hpp"

#include <type_traits>
#include <utility>

#include "engine/core/debug_text.hpp"

namespace zandrel_subzandrel {

namespace {

namespace derived = zandrel_content::derived;
namespace sim = zandrel_simulation;

// Every error of the loaders and builders has a display and a diagnostic form; only their spelling differs.
template <class E>
GameRulesError rules_error(const E& error) {
    // TileStepConfigError also has a debug(), so its branch must stand before the general debug()
    // test. Otherwise the diagnostic form would shrink to the bare type name instead of
    // InvalidData around the message. An error type with none of these forms needs a to_string(),
    // which then serves as both texts.
    if constexpr (std::is_same_v<E, engine::reader::SourceError>)
        return {error.error.to_string(), error.error.to_string()};
    else if constexpr (std::is_same_v<E, movement::TileStepConfigError>)
        return kinded_error("InvalidData", error.text());
    else if constexpr (requires { error.debug(); })
        return {std::string(error.text()), error.debug()};
    else
        return {error.to_string(), error.to_string()};
}

// Unpacks one result: the value moves into `out`, or the failure is converted into `error` and
// `out` stays untouched. The bool return lets callers chain steps with &&, so the first failure
// skips every later step and `error` keeps that first cause.
template <class T, class E>
bool take(engine::Result<T, E> result, T& out, GameRulesError& error) {
    if (!result) {
        error = rules_error(result.error());
        return false;
    }
    out = std::move(result).value();
    return true;
}

}  // namespace

// The display form is the text alone; the diagnostic form wraps its quoted text in the kind, as in
// InvalidData("...").
GameRulesError kinded_error(std::string_view kind, std::string_view text) {
    return {std::string(text), std::string(kind) + "(" + engine::debug_quoted(text) + ")"};
}

engine::Result<GameDocuments, GameRulesError> GameDocuments::load_embedded() {
    return load(zandrel_configs::embedded_text());
}

engine::Result<GameDocuments, GameRulesError> GameDocuments::load(std::string_view config_toml) {
    GameDocuments d;
    GameRulesError error;
    // Only the configuration comes from the argument; the other three documents are always the
    // embedded ones. The order decides which error is reported when several would fail.
    const bool ok = take(zandrel_configs::parse(config_toml), d.config, error) &&
                    take(zandrel_design::load_zandrel_embedded(), d.tuning, error) &&
                    take(zandrel_design::load_embedded(), d.design, error) &&
                    take(zandrel_content::manifest::RuntimeContent::load_embedded(), d.content, error);
    if (!ok) return engine::Err(std::move(error));
    return d;
}

// Builds in stages, each ending the build on its first error: geometry, tile steps, tick duration,
// the rules both forms share, then those left out when predicting. The order is observable, since
// it picks the reported error and the moments at which the interludes run.
engine::Result<GameRules, GameRulesError> GameRules::from_documents(const GameDocuments& documents,
                                                                    const Interludes& interludes,
                                                                    RulesForm form) {
    const zandrel_configs::SimulationConfig& simulation = documents.config.simulation;
    const std::uint32_t rate = simulation.ticks_per_second;
    const auto& content = documents.content;
    const auto& tuning = documents.tuning;
    const auto& design = documents.design;

    GameRules r;
    r.form = form;
    r.ticks_per_second = rate;
    GameRulesError error;
    bool ok = take(derived::HammerCombatGeometry::from_content(content), r.hammer_geometry, error) &&
              take(derived::CharacterHurtGeometryCatalog::from_content(content), r.hurt, error) &&
              take(derived::MageEyeGeometry::from_content(content), r.mage_eyes, error) &&
              take(derived::CharacterCollisionGeometryCatalog::from_content(content), r.collision, error);
    if (!ok) return engine::Err(std::move(error));
    // An interlude is optional, and an empty one is skipped. One that returns an error ends the
    // build with that error, before any later stage runs.
    if (interludes.after_geometry)
        if (auto failed = interludes.after_geometry()) return engine::Err(std::move(*failed));
    // Rates below 3 are refused here: at 2, 2 × 0.24 = 0.48 rounds to 0 ticks, while at 3, 0.72
    // rounds to 1.
    if (!take(movement::TileStepRules::from_ticks_per_second(rate), r.tile_steps, error))
        return engine::Err(std::move(error));
    if (interludes.after_tile_steps)
        if (auto failed = interludes.after_tile_steps()) return engine::Err(std::move(*failed));

    const auto tick = simulation.tick_duration();
    if (!tick)
        return engine::Err(kinded_error("InvalidData", "simulation tick rate must be greater than zero"));
    r.tick_duration = *tick;

    ok = take(sim::MovementStep::from_ticks_per_second(rate), r.movement, error) &&
         take(sim::ExertionRules::from_design(rate, tuning.locomotion), r.exertion, error) &&
         take(sim::CharacterLifeRules::from_design(rate, tuning.health), r.life, error) &&
         take(sim::WeaponAimRules::from_design(rate, tuning.weapon_aim), r.aim, error) &&
         take(sim::HammerAttackRules::from_design(rate, design.hammer), r.hammer_attack, error) &&
         take(sim::MageAttackRules::from_design(rate, design.mage, design.eye_beams), r.mage_attack, error);
    if (!ok) return engine::Err(std::move(error));
    // The jump rules come back directly rather than as a result, so they stand outside the chain
    // above and have no error to pass on.
    r.jumps = jump::JumpRules::from_ticks_per_second(rate);
    // The predicting form leaves the strike, separation, health, mass and ability members as they
    // were default-made; add_game_rules checks the same form and does not register them.
    if (form == RulesForm::Predicting) return r;

    derived::CharacterMassGeometryCatalog mass_geometry;
    // Order matters inside this chain: the strike rules read the hammer geometry taken in the
    // first stage, and the mass catalog reads `mass_geometry`, which the step just before it
    // fills.
    ok = take(sim::HammerStrikeRules::from_design(rate, design.hammer, design.hammer_strike,
                                                  r.hammer_geometry),
              r.hammer_strike, error) &&
         take(sim::WorldSeparationStep::from_rate(simulation.world_separation_meters_per_second, rate),
              r.world_separation, error) &&
         take(derived::CharacterHealthCatalog::from_content(content, design.health_geometry), r.health,
              error) &&
         take(derived::CharacterMassGeometryCatalog::from_content(content, design.mass_model), mass_geometry,
              error) &&
         take(sim::CharacterMassCatalog::from_geometry(tuning, mass_geometry), r.masses, error) &&
         take(sim::CharacterAbilityCatalog::from_design(design), r.abilities, error);
    if (!ok) return engine::Err(std::move(error));
    return r;
}

// Uses the default interludes and form; a loading error is passed on unchanged.
engine::Result<GameRules, GameRulesError> GameRules::load_embedded() {
    auto documents = GameDocuments::load_embedded();
    if (!documents) return engine::Err(std::move(documents).error());
    return from_documents(*documents);
}

// The app must already hold the FixedTime resource, because it is only modified here, not
// inserted.
void set_fixed_clock(engine::App& app, const GameRules& rules) {
    app.world().resource_mut<engine::FixedTime>()->set_timestep(rules.tick_duration);
}

// Consumes `rules`, moving most members into the app as separate resources. The clock is set from
// the same object because its tick counts were derived from that rate; a different timestep would
// change how long they last.
void add_game_rules(engine::App& app, GameRules rules) {
    set_fixed_clock(app, rules);
    app.insert_resource(rules.movement);
    app.insert_resource(rules.tile_steps);
    app.insert_resource(std::move(rules.jumps));
    app.insert_resource(std::move(rules.exertion));
    app.insert_resource(std::move(rules.life));
    app.insert_resource(std::move(rules.aim));
    app.insert_resource(std::move(rules.hammer_attack));
    app.insert_resource(std::move(rules.mage_attack));
    app.insert_resource(std::move(rules.hammer_geometry));
    app.insert_resource(std::move(rules.hurt));
    app.insert_resource(std::move(rules.mage_eyes));
    app.insert_resource(std::move(rules.collision));
    // Still readable after the moves above, since they empty single members and never `rules` as a
    // whole.
    if (rules.form == RulesForm::Predicting) return;
    app.insert_resource(std::move(rules.hammer_strike));
    app.insert_resource(rules.world_separation);
    app.insert_resource(std::move(rules.health));
    app.insert_resource(std::move(rules.masses));
    app.insert_resource(std::move(rules.abilities));
}

}  // namespace zandrel_subzandrel
