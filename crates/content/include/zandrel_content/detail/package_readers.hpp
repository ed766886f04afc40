// Library internals: package reading with a caller's simdjson parser (reused across a whole load),
// and each of the two readers on its own, so tests and the fuzz harness can compare them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "zandrel_content/manifest.hpp"
#include "zandrel_content/package.hpp"

namespace simdjson::dom {
class parser;
}

namespace zandrel_content::manifest {

// `scratch`, when it holds the text plus simdjson's padding, takes the padded copy simdjson reads, so
// that a load sized once for its largest text never has the parser grow a copy buffer of its own.
engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json,
                                                           simdjson::dom::parser& parser,
                                                           std::span<char> scratch = {});
engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json, simdjson::dom::parser& parser,
                                                         std::span<char> scratch = {});

// Only the shared record reader, and only the direct reader (none when it does not accept the text).
engine::Result<RawRuntimeManifest, std::string> read_raw_manifest_shared(std::string_view json);
std::optional<RawRuntimeManifest> read_raw_manifest_direct(std::string_view json);

}  // namespace zandrel_content::manifest
