// The loaded content catalog: every character, prop, item, terrain and weapon manifest of the world,
// read from the world catalog and its packages, references resolved and every manifest checked.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/manifest.hpp"
#include "zandrel_content/package.hpp"
#include "zandrel_world_data/identity.hpp"

namespace zandrel_content::manifest {

using zandrel_world_data::identity::CharacterId;

// Hash and equality that let maps keyed by std::string be searched with a std::string_view.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using ManifestsByKey = std::unordered_map<std::string, RuntimeManifest, KeyHash, std::equal_to<>>;

// Asks for the package text of one catalog row: (asset type, asset key) → text, or the caller's error.
using PackageLoader = std::function<engine::Result<std::string, ContentError>(std::string_view asset_type,
                                                                              std::string_view asset_key)>;

// One entry of the package table built into the program.
struct EmbeddedPackage {
    std::string_view asset_type;
    std::string_view asset_key;
    std::string_view json;
};

// The world catalog text and the package table built into the program (ascending by type, then key).
std::string_view embedded_world_catalog();
std::span<const EmbeddedPackage> embedded_packages();

class RuntimeContent {
  public:
    // Hash maps: their iteration order is not defined.
    std::unordered_map<CharacterId, RuntimeManifest> character_manifests;
    ManifestsByKey prop_manifests;
    ManifestsByKey item_manifests;
    ManifestsByKey terrain_manifests;
    ManifestsByKey weapon_manifests;  // never holds the hammer
    RuntimeManifest hammer;

    // Reads the built-in catalog and packages afresh on every call.
    static engine::Result<RuntimeContent, ContentError> load_embedded();
    // Reads a catalog text, checks its version, then loads it as from_source_loader does.
    static engine::Result<RuntimeContent, ContentError> load(std::string_view catalog_json,
                                                             const PackageLoader& loader);
    // Loads an already read catalog; `loader` is asked once per row of a known type, in catalog order.
    static engine::Result<RuntimeContent, ContentError> from_source_loader(const RuntimeCatalog& catalog,
                                                                           const PackageLoader& loader);

    const std::unordered_map<CharacterId, RuntimeManifest>& characters() const { return character_manifests; }
    bool contains_character(const CharacterId& id) const { return character_manifests.contains(id); }
    // The character ids sorted by the bytes of their keys; the order players see them in.
    std::vector<CharacterId> ids() const;

    // Lookups never fail: an unknown key gives nullptr.
    const RuntimeManifest* character(const CharacterId& id) const;
    const RuntimeManifest* character(std::string_view key) const;
    const RuntimeManifest* prop(std::string_view key) const;
    const RuntimeManifest* item(std::string_view key) const;
    const RuntimeManifest* terrain(std::string_view key) const;
    const RuntimeManifest* weapon(std::string_view key) const;

    friend bool operator==(const RuntimeContent&, const RuntimeContent&) = default;
};

}  // namespace zandrel_content::manifest
