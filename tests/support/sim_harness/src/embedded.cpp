// Loads the embedded documents and derives the server's catalogs from them, once.
#include "sim_harness/embedded.hpp"

#include <utility>

namespace sim_harness {

namespace {

template <class T, class E>
bool take(engine::Result<T, E> result, const char* what, T& out, HarnessError& error) {
    if (!result) {
        error.text = std::string("embedded data does not load: ") + what;
        return false;
    }
    out = std::move(result).value();
    return true;
}

engine::Result<EmbeddedData, HarnessError> load() {
    using namespace zandrel_content::derived;
    EmbeddedData e;
    HarnessError error;
    zandrel_content::derived::CharacterMassGeometryCatalog mass_geometry;
    const bool ok =
        take(zandrel_design::load_zandrel_embedded(), "tuning", e.tuning, error) &&
        take(zandrel_design::load_embedded(), "design records", e.design, error) &&
        take(zandrel_configs::load_embedded(), "runtime configuration", e.config, error) &&
        take(zandrel_content::manifest::RuntimeContent::load_embedded(), "content", e.content, error) &&
        take(CharacterHurtGeometryCatalog::from_content(e.content), "hurt geometry", e.hurt, error) &&
        take(CharacterCollisionGeometryCatalog::from_content(e.content), "collision geometry", e.collision,
             error) &&
        take(HammerCombatGeometry::from_content(e.content), "hammer geometry", e.hammer, error) &&
        take(MageEyeGeometry::from_content(e.content), "mage eyes", e.eyes, error) &&
        take(CharacterHealthCatalog::from_content(e.content, e.design.health_geometry), "health", e.health,
             error) &&
        take(CharacterMassGeometryCatalog::from_content(e.content, e.design.mass_model), "mass geometry",
             mass_geometry, error) &&
        take(zandrel_simulation::CharacterMassCatalog::from_geometry(e.tuning, mass_geometry), "masses",
             e.masses, error) &&
        take(zandrel_simulation::CharacterAbilityCatalog::from_design(e.design), "abilities", e.abilities,
             error);
    if (!ok) return engine::Err(error);
    return e;
}

}  // namespace

engine::Result<const EmbeddedData*, HarnessError> embedded_data() {
    static const engine::Result<EmbeddedData, HarnessError> loaded = load();
    if (!loaded) return engine::Err(loaded.error());
    return &loaded.value();
}

}  // namespace sim_harness
