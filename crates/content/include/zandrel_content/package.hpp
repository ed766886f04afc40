// Reading the JSON texts of the content: one asset package into a checked manifest, and the world
// catalog that lists every asset by key, type and category.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/manifest.hpp"

namespace zandrel_content::manifest {

// One row of the world catalog.
struct RuntimeCatalogAsset {
    std::string asset_key;
    std::string asset_type;
    std::string asset_category;
    friend bool operator==(const RuntimeCatalogAsset&, const RuntimeCatalogAsset&) = default;
};

struct RuntimeCatalog {
    std::uint32_t schema_version = 0;
    std::vector<RuntimeCatalogAsset> assets;
    friend bool operator==(const RuntimeCatalog&, const RuntimeCatalog&) = default;
};

// Reads a package and converts it (identity and category checks); the error is the reader's one-line
// description, or the conversion's message alone. Versions and geometry are checked by the loader.
engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json);

// Reads the world catalog; the error is the reader's description. The version is the loader's check.
engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json);

}  // namespace zandrel_content::manifest
