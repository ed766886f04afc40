// The world catalog: every asset's key, type, identity and display name, and the catalog text.
#pragma once

#include <string>
#include <vector>

#include "package.hpp"

namespace content_gen {

struct CatalogRow {
    std::string key;
    std::string type;
    std::string id;
    std::string display_name;
};

// The 62 rows in ascending order of key.
const std::vector<CatalogRow>& catalog_rows();
std::string catalog_json();
// The drawn asset of one row; throws when a row has no drawing (a generator bug).
Asset draw(const CatalogRow& row);

// The asset id of a catalogued key ("asset_N"); references name their target by it.
std::string asset_id_of(const std::string& key);

}  // namespace content_gen
