// Hurt and collision catalogs of the characters. Either catalog is built whole or not at all.
#include "zandrel_content/derived/characters.hpp"

namespace zandrel_content::derived {

// Gathers the regions of one role in manifest order. The first region that cannot be resolved ends
// the call with its message. Having no such region is a success with an empty list, and the
// callers differ on it: the hurt catalog skips the character, while the hammer geometry fails.
engine::Result<std::vector<RuntimeComponentGeometry>, std::string> named_region_geometries(
    const manifest::RuntimeManifest& manifest, std::string_view role) {
    std::vector<RuntimeComponentGeometry> shapes;
    for (const auto& region : manifest.regions) {
        if (region.role != role) continue;
        auto geometry = region_geometry(manifest, region);
        if (!geometry) return engine::Err(geometry.error().text());
        // Also for authored regions: a hit is told by the body part it struck.
        auto surface = region_surface_name(manifest, region);
        if (!surface) return engine::Err(std::move(surface).error());
        // Replaces the name set by region_geometry, which for an authored region is the region's
        // own.
        geometry->name = std::move(surface).value();
        shapes.push_back(std::move(geometry).value());
    }
    return shapes;
}

// Characters arrive in undefined map order, so with several bad manifests the reported error may
// vary, but a finished catalog holds the same entries.
engine::Result<CharacterHurtGeometryCatalog, CharacterHurtGeometryError>
CharacterHurtGeometryCatalog::from_content(const manifest::RuntimeContent& content) {
    CharacterHurtGeometryCatalog catalog;
    for (const auto& [id, manifest] : content.characters()) {
        auto shapes = named_region_geometries(manifest, "hurt");
        if (!shapes) return engine::Err(CharacterHurtGeometryError(std::move(shapes).error()));
        // No entry is made, so character() gives nullptr here just as for an unknown id.
        if (shapes->empty()) continue;
        catalog.geometry_by_character.emplace(
            id, CharacterHurtGeometry{std::move(shapes).value(), manifest.presentation.authored_facing});
    }
    return catalog;
}

// The pointer leads into this catalog and must not outlive it.
const CharacterHurtGeometry* CharacterHurtGeometryCatalog::character(const CharacterId& id) const {
    const auto it = geometry_by_character.find(id);
    return it == geometry_by_character.end() ? nullptr : &it->second;
}

// Unlike hurt shapes, these keep the name from region_geometry and must also pass the solid check;
// one failing shape discards the whole catalog.
engine::Result<CharacterCollisionGeometryCatalog, RegionGeometryError>
CharacterCollisionGeometryCatalog::from_content(const manifest::RuntimeContent& content) {
    CharacterCollisionGeometryCatalog catalog;
    for (const auto& [id, manifest] : content.characters()) {
        CharacterCollisionGeometry entry{{}, manifest.presentation.authored_facing};
        for (const auto& region : manifest.regions) {
            if (region.role != "collision") continue;
            auto geometry = region_geometry(manifest, region);
            if (!geometry) return engine::Err(std::move(geometry).error());
            auto shape = CollisionComponentGeometry::from_geometry(std::move(geometry).value());
            if (!shape) return engine::Err(std::move(shape).error());
            entry.shapes.push_back(std::move(shape).value());
        }
        if (!entry.shapes.empty()) catalog.geometry_by_character.emplace(id, std::move(entry));
    }
    return catalog;
}

const CharacterCollisionGeometry* CharacterCollisionGeometryCatalog::character(const CharacterId& id) const {
    const auto it = geometry_by_character.find(id);
    return it == geometry_by_character.end() ? nullptr : &it->second;
}

}  // namespace zandrel_content::derived
