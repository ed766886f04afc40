// The content built into the program, read once for the contract tests: every package of the table
// (symbols included, which loading never parses) and the world catalog's rows as written.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "zandrel_content/package.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace contract {

using zandrel_content::manifest::RuntimeManifest;

struct EmbeddedPackage {
    std::string type;
    std::string key;
    RuntimeManifest manifest;
};

// Fails the calling test (through ADD_FAILURE) for a package that does not read.
const std::vector<EmbeddedPackage>& packages();
const RuntimeManifest& package(const std::string& key);
// The world catalog document, with the columns that loading does not read.
const nlohmann::json& catalog_document();

}  // namespace contract
