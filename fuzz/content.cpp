// Fuzzes content loading: the input is one asset package. It is read on its own (the direct reader must
// agree with the shared one whenever it accepts), checked, its geometry derived, and then loaded as the
// package of every row of a small catalog, after which every derived catalog is built from the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/detail/package_readers.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace {

using namespace zandrel_content;
using zandrel_world_data::mass::ComponentMassClass;

void derive_from_manifest(const manifest::RuntimeManifest& m) {
    (void)manifest::validate_asset_contents(m);
    for (const auto& region : m.regions) {
        auto geometry = derived::region_geometry(m, region);
        if (geometry) (void)derived::CollisionComponentGeometry::from_geometry(std::move(geometry).value());
        (void)derived::region_surface_name(m, region);
    }
    for (const auto& component : m.components) (void)derived::transformed_mesh_area(component, m.components);
    (void)derived::unique_frame(m, "grip_primary");
    (void)derived::eye_beam_emitter(m, "eye_left");
    const zandrel_world_data::mass::ComponentMassAssignment assignments[] = {
        {"body", ComponentMassClass::heavy}, {"eye_left", ComponentMassClass::excluded}};
    (void)derived::density_areas_for_manifest(m, assignments);
}

void derive_from_content(const manifest::RuntimeContent& content) {
    (void)derived::HammerCombatGeometry::from_content(content);
    (void)derived::CharacterHurtGeometryCatalog::from_content(content);
    (void)derived::MageEyeGeometry::from_content(content);
    (void)derived::CharacterCollisionGeometryCatalog::from_content(content);
    (void)derived::prop_collision_geometry(content, "tree");
    const zandrel_world_data::health_geometry::HealthGeometryDefinition health{1, {{"hammerer", {"body"}}}};
    (void)derived::CharacterHealthCatalog::from_content(content, health);
    const zandrel_world_data::mass::MassModelDefinition mass{
        1,
        {{"hammerer", {{"body", ComponentMassClass::medium}}, {"hammer"}}},
        {{"hammer", {{"body", ComponentMassClass::heavy}}}}};
    (void)derived::CharacterMassGeometryCatalog::from_content(content, mass);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto direct = manifest::read_raw_manifest_direct(text);
    if (direct) {
        const auto shared = manifest::read_raw_manifest_shared(text);
        if (!shared || !(*shared == *direct)) std::abort();
    }
    const auto read = manifest::read_manifest(text);
    if (read) derive_from_manifest(*read);

    // Every row of the catalog reads the same package: one the reader refuses alone fails the first row
    // the same way each time, and the empty input already takes that path.
    if (!read && size != 0) return 0;
    const manifest::RuntimeCatalog catalog{4,
                                           {{"hammerer", "character", "single"},
                                            {"mage", "character", "single"},
                                            {"hammer", "weapons", "single"},
                                            {"tree", "props", "single"},
                                            {"orb", "symbols", "single"}}};
    const std::string package(text);
    auto content = manifest::RuntimeContent::from_source_loader(
        catalog,
        [&](std::string_view, std::string_view) -> engine::Result<std::string, manifest::ContentError> {
            return std::string(package);
        });
    if (content) derive_from_content(*content);
    return 0;
}
