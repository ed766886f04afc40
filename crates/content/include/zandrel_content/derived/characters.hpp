// Per-character polygons derived once from the content: where each character can be hit (hurt) and
// what it collides with (collision), in its asset space with no pivot applied.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/geometry.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace zandrel_content::derived {

using manifest::AuthoredFacing;
using manifest::CharacterId;

class CharacterHurtGeometryError : public OneLineError<CharacterHurtGeometryError> {
  public:
    static constexpr std::string_view kTypeName = "CharacterHurtGeometryError";
    using OneLineError::OneLineError;
};

// One shape per hurt region in manifest order, each named after the body part it belongs to.
struct CharacterHurtGeometry {
    std::vector<RuntimeComponentGeometry> shapes;
    // The facing the shapes were drawn for; users mirror them when the character faces the other way.
    AuthoredFacing authored_facing = AuthoredFacing::neutral;
    friend bool operator==(const CharacterHurtGeometry&, const CharacterHurtGeometry&) = default;
};

struct CharacterCollisionGeometry {
    std::vector<CollisionComponentGeometry> shapes;
    AuthoredFacing authored_facing = AuthoredFacing::neutral;
    friend bool operator==(const CharacterCollisionGeometry&, const CharacterCollisionGeometry&) = default;
};

// Only characters with at least one hurt region have an entry.
class CharacterHurtGeometryCatalog {
  public:
    std::unordered_map<CharacterId, CharacterHurtGeometry> geometry_by_character;

    static engine::Result<CharacterHurtGeometryCatalog, CharacterHurtGeometryError> from_content(
        const manifest::RuntimeContent& content);
    const CharacterHurtGeometry* character(const CharacterId& id) const;
};

// Only characters with at least one collision region have an entry.
class CharacterCollisionGeometryCatalog {
  public:
    std::unordered_map<CharacterId, CharacterCollisionGeometry> geometry_by_character;

    static engine::Result<CharacterCollisionGeometryCatalog, RegionGeometryError> from_content(
        const manifest::RuntimeContent& content);
    const CharacterCollisionGeometry* character(const CharacterId& id) const;
};

// The geometry of every region with `role`, in manifest order, each renamed after its source
// component. Shared by the hurt catalog and the hammer's attack regions.
engine::Result<std::vector<RuntimeComponentGeometry>, std::string> named_region_geometries(
    const manifest::RuntimeManifest& manifest, std::string_view role);

}  // namespace zandrel_content::derived
