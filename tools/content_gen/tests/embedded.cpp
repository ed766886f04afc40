// Reads the embedded content once for all contract tests.
#include "embedded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace contract {

// Filled on the first call and kept, so references into it stay valid. An unreadable package is
// reported once, in whichever test calls first, and left out of the list.
const std::vector<EmbeddedPackage>& packages() {
    static const std::vector<EmbeddedPackage> all = [] {
        std::vector<EmbeddedPackage> out;
        for (const auto& entry : zandrel_content::manifest::embedded_packages()) {
            auto m = zandrel_content::manifest::read_manifest(entry.json);
            if (!m) {
                ADD_FAILURE() << entry.asset_key << " does not read: " << m.error();
                continue;
            }
            out.push_back({std::string(entry.asset_type), std::string(entry.asset_key), std::move(*m)});
        }
        return out;
    }();
    return all;
}

// Matches on the key alone, whatever the type, and throws for an unknown key rather than returning
// something empty.
const RuntimeManifest& package(const std::string& key) {
    for (const auto& p : packages()) {
        if (p.key == key) return p.manifest;
    }
    throw std::out_of_range("no embedded package " + key);
}

// Parsed once, on first use; malformed JSON throws out of the parse.
const nlohmann::json& catalog_document() {
    static const nlohmann::json doc =
        nlohmann::json::parse(zandrel_content::manifest::embedded_world_catalog());
    return doc;
}

}  // namespace contract
