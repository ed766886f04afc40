// Loading the content catalog: a first walk over the catalog rows collects each asset's package text,
// a second reads, resolves, checks and files the manifests. The first fault ends loading.
#include "zandrel_content/runtime_content.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <simdjson.h>

#include "zandrel_content/detail/package_readers.hpp"

namespace zandrel_content::manifest {
namespace {

// Both versions are compared for equality, so older and newer texts are refused alike. The
// comparison follows a complete read, so a text that also lacks a required field is reported as
// unreadable, not as an unsupported schema.
constexpr std::uint32_t kCatalogSchema = 4;
constexpr std::uint32_t kPackageSchema = 24;

// Includes "symbols", whose texts are loaded but not filed. A new type added here also needs its
// own arm where load_rows chooses the map, or its manifests would land among the weapons.
bool known_type(std::string_view type) {
    return type == "character" || type == "props" || type == "items" || type == "terrain" ||
           type == "weapons" || type == "symbols";
}

ContentError error(std::string text) { return ContentError(std::move(text)); }

// Fills each asset reference with the components of the asset it names, one level deep.
template <class Sources>
engine::Result<void, ContentError> resolve_references(RuntimeManifest& manifest, const Sources& sources,
                                                      simdjson::dom::parser& parser,
                                                      std::span<char> scratch) {
    for (RuntimeComponent& component : manifest.components) {
        // The next line dereferences source_asset_key, so is_unresolved_reference must be true
        // only for components that carry that key.
        if (!component.is_unresolved_reference()) continue;
        const std::string& reference = *component.source_asset_key;
        // The map already holds the texts of the whole catalog, so a reference may name a row that
        // comes later than the one being resolved.
        const auto source = sources.find(reference);
        if (source == sources.end())
            return engine::Err(error(fmt::format("missing referenced asset {}", reference)));
        auto referenced = read_manifest(source->second, parser, scratch);
        if (!referenced)
            return engine::Err(
                error(fmt::format("cannot parse referenced asset {}: {}", reference, referenced.error())));
        if (referenced->schema_version != kPackageSchema)
            return engine::Err(error(fmt::format("referenced asset {} uses unsupported schema {}", reference,
                                                 referenced->schema_version)));
        if (referenced->asset_key != reference)
            return engine::Err(error(fmt::format("referenced asset {} is not a Single Asset", reference)));
        // Key and identity must both agree, so an asset replaced under the same key but with
        // another id is refused. A reference without a source_asset_id fails here too, since an
        // empty optional equals no value.
        if (component.source_asset_id != referenced->asset_id)
            return engine::Err(error(fmt::format(
                "referenced asset {} does not carry the identity the reference names", reference)));
        // Only the components are taken; the rest of the referenced manifest is dropped.
        // References inside them are not followed, so two assets that name each other cannot cause
        // endless loading.
        component.source_components = std::move(referenced->components);
    }
    return {};
}

// Applies the general content checks and then what the hammer needs beyond them: four attachment
// frames and an attack region. It tests the manifest's own key and type, not those of the catalog
// row.
engine::Result<void, ContentError> validate_hammer(const RuntimeManifest& hammer) {
    if (hammer.asset_key != "hammer" || hammer.asset_type != "weapons")
        return engine::Err(error("Hammer must be a single weapons Asset"));
    if (auto valid = validate_asset_contents(hammer); !valid) return valid;
    // Stops at the first role without a frame, in the order listed, and passes on the error from
    // attachment_frame unchanged.
    for (const std::string_view role :
         {"grip_primary", "grip_secondary", "attack_point_primary", "reach_limit_primary"})
        if (auto frame = attachment_frame(hammer, role); !frame) return engine::Err(std::move(frame).error());
    const bool has_attack = std::any_of(hammer.regions.begin(), hammer.regions.end(),
                                        [](const auto& r) { return r.role == "attack"; });
    if (!has_attack) return engine::Err(error("Hammer must author at least one attack Region"));
    return {};
}

// Steps shared by every source of package texts. `Text` is std::string for a caller's loader and
// std::string_view for the built-in table, whose bytes live as long as the program.
template <class Text, class Loader>
engine::Result<RuntimeContent, ContentError> load_rows(const RuntimeCatalog& catalog, const Loader& loader,
                                                       simdjson::dom::parser& parser,
                                                       std::span<char> scratch = {}) {
    // Keyed by views of the catalog's own keys, which outlive the load.
    std::unordered_map<std::string_view, Text, KeyHash, std::equal_to<>> sources;
    sources.reserve(catalog.assets.size());
    // This walk must finish before any reference is resolved. The category is tested before the
    // type, so a row with both faults is reported for its category.
    for (const RuntimeCatalogAsset& row : catalog.assets) {
        if (row.asset_category != "single")
            return engine::Err(error(
                fmt::format("{} uses unsupported asset category {}", row.asset_key, row.asset_category)));
        if (!known_type(row.asset_type)) continue;  // refused by the second walk
        auto text = loader(row.asset_type, row.asset_key);
        if (!text) return engine::Err(std::move(text).error());
        // Texts are filed by key alone, without the type, so keys need to be unique across all
        // asset types; for a repeated key, the later row's text replaces the earlier one.
        sources.insert_or_assign(row.asset_key, std::move(text).value());
    }

    RuntimeContent content;
    std::optional<RuntimeManifest> hammer;
    for (const RuntimeCatalogAsset& row : catalog.assets) {
        // A symbols text is therefore parsed only when some component refers to it.
        if (row.asset_type == "symbols") continue;  // kept only as targets of references
        if (!known_type(row.asset_type))
            return engine::Err(error(
                fmt::format("catalog names {} as `{}`, an Asset type this content boundary does not know",
                            row.asset_key, row.asset_type)));
        // The lookup result is used without an end check: the first walk stored a text for every
        // row of a known type, and rows of other types have already ended loading just above.
        auto manifest = read_manifest(sources.find(row.asset_key)->second, parser, scratch);
        if (!manifest)
            return engine::Err(error(fmt::format("cannot parse {}: {}", row.asset_key, manifest.error())));
        if (manifest->schema_version != kPackageSchema)
            return engine::Err(error(
                fmt::format("{} uses unsupported schema {}", manifest->asset_key, manifest->schema_version)));
        // References are filled before the content checks below, so those checks see the
        // components taken from other assets as well.
        if (auto resolved = resolve_references(*manifest, sources, parser, scratch); !resolved)
            return engine::Err(std::move(resolved).error());

        if (row.asset_type == "character") {
            // The manifest must agree with its catalog row in both key and type, because the row's
            // key becomes the CharacterId under which it is filed.
            if (manifest->asset_key != row.asset_key || manifest->asset_type != "character")
                return engine::Err(error("manifest asset key does not match its package"));
            if (auto valid = validate_asset_contents(*manifest); !valid)
                return engine::Err(std::move(valid).error());
            // Only this character must have a weapon socket; for the others, a missing one does
            // not end loading.
            if (row.asset_key == "hammerer")
                if (auto socket = attachment_frame(*manifest, "weapon_socket_primary"); !socket)
                    return engine::Err(std::move(socket).error());
            auto id = CharacterId::from_text(row.asset_key);
            if (!id) return engine::Err(error("character catalog contains an empty asset key"));
            content.character_manifests.insert_or_assign(std::move(*id), std::move(manifest).value());
        } else if (row.asset_key == "hammer") {
            // The hammer is chosen by its key and kept in its own member, not in weapon_manifests,
            // so after loading weapon("hammer") returns null.
            if (auto valid = validate_hammer(*manifest); !valid) return engine::Err(std::move(valid).error());
            hammer = std::move(manifest).value();
        } else {
            if (auto valid = validate_asset_contents(*manifest); !valid)
                return engine::Err(std::move(valid).error());
            // The last arm can only mean "weapons": characters were handled above, symbols were
            // skipped and unknown types were refused. The key "hammer" does not reach this point
            // either.
            ManifestsByKey& filed = row.asset_type == "props"     ? content.prop_manifests
                                    : row.asset_type == "items"   ? content.item_manifests
                                    : row.asset_type == "terrain" ? content.terrain_manifests
                                                                  : content.weapon_manifests;
            filed.insert_or_assign(row.asset_key, std::move(manifest).value());
        }
    }
    // Checked after the walk, so a faulty row is reported before a missing character or hammer. A
    // catalog with only props and a hammer is refused here.
    if (content.character_manifests.empty())
        return engine::Err(error("character catalog contains no loadable character manifests"));
    if (!hammer) return engine::Err(error("catalog is missing Hammer"));
    content.hammer = std::move(*hammer);
    return content;
}

// The version is checked before any row is used, so no package text is fetched for a catalog with
// an unsupported schema.
engine::Result<RuntimeCatalog, ContentError> read_checked_catalog(std::string_view catalog_json,
                                                                  simdjson::dom::parser& parser,
                                                                  std::span<char> scratch = {}) {
    auto catalog = read_catalog(catalog_json, parser, scratch);
    if (!catalog) return engine::Err(error(fmt::format("cannot parse world catalog: {}", catalog.error())));
    if (catalog->schema_version != kCatalogSchema)
        return engine::Err(
            error(fmt::format("world catalog uses unsupported schema {}", catalog->schema_version)));
    return std::move(catalog).value();
}

// The pointer refers to the entry inside the map, so it must not be used after the RuntimeContent
// that owns the map is gone or changed.
const RuntimeManifest* find_in(const ManifestsByKey& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

engine::Result<RuntimeContent, ContentError> RuntimeContent::load_embedded() {
    // One set of parse buffers and one padded copy buffer for the whole load, each allocated once, sized
    // for the largest text.
    simdjson::dom::parser parser;
    // Starts from the catalog's size because the catalog goes through the same buffers as the
    // packages: with a catalog of 900 bytes and packages of 400 and 1200, the result is 1200.
    std::size_t largest = embedded_world_catalog().size();
    for (const EmbeddedPackage& package : embedded_packages())
        largest = std::max(largest, package.json.size());
    // The parser's own buffers and its document's (tape and strings) are sized apart: left to the
    // parse, the document would be made anew, on fresh pages, for every text larger than all before it.
    if (parser.allocate(largest) != simdjson::SUCCESS || parser.doc.allocate(largest) != simdjson::SUCCESS)
        return engine::Err(error("cannot allocate content parse buffers"));
    // The extra bytes are there because simdjson may read up to SIMDJSON_PADDING bytes past the
    // end of a text. The buffer starts uninitialized, so nothing in it may be read before it is
    // written.
    const auto scratch = std::make_unique_for_overwrite<char[]>(largest + simdjson::SIMDJSON_PADDING);
    const std::span<char> padded(scratch.get(), largest + simdjson::SIMDJSON_PADDING);
    auto catalog = read_checked_catalog(embedded_world_catalog(), parser, padded);
    if (!catalog) return engine::Err(std::move(catalog).error());
    const auto table_lookup = [](std::string_view type,
                                 std::string_view key) -> engine::Result<std::string_view, ContentError> {
        // Type and key must both match, so a package stored under another type counts as missing.
        // Each call scans the table from the start.
        for (const EmbeddedPackage& package : embedded_packages())
            if (package.asset_type == type && package.asset_key == key) return package.json;
        return engine::Err(error(fmt::format("missing embedded {} asset {}", type, key)));
    };
    return load_rows<std::string_view>(*catalog, table_lookup, parser, padded);
}

// The loader's strings are moved into the map of sources and live until loading ends, so the
// loader need not keep them. An error from the loader ends loading and is returned as it is.
engine::Result<RuntimeContent, ContentError> RuntimeContent::load(std::string_view catalog_json,
                                                                  const PackageLoader& loader) {
    simdjson::dom::parser parser;
    auto catalog = read_checked_catalog(catalog_json, parser);
    if (!catalog) return engine::Err(std::move(catalog).error());
    return load_rows<std::string>(*catalog, loader, parser);
}

// Takes a catalog that has already been read, so the schema check in read_checked_catalog does not
// run on this path; the checks on rows and packages are the same as in load. The catalog has to
// stay alive during the call, since the source map holds views of its keys.
engine::Result<RuntimeContent, ContentError> RuntimeContent::from_source_loader(const RuntimeCatalog& catalog,
                                                                                const PackageLoader& loader) {
    simdjson::dom::parser parser;
    return load_rows<std::string>(catalog, loader, parser);
}

// Returns copies of the ids in an order that does not depend on how the map iterates, so "hammer"
// would come before "hammerer" on every run.
std::vector<CharacterId> RuntimeContent::ids() const {
    std::vector<CharacterId> ids;
    ids.reserve(character_manifests.size());
    for (const auto& [id, manifest] : character_manifests) ids.push_back(id);
    // Byte order, a prefix first: std::string_view compares as unsigned bytes.
    std::stable_sort(ids.begin(), ids.end(),
                     [](const CharacterId& a, const CharacterId& b) { return a.text() < b.text(); });
    return ids;
}

const RuntimeManifest* RuntimeContent::character(const CharacterId& id) const {
    const auto it = character_manifests.find(id);
    return it == character_manifests.end() ? nullptr : &it->second;
}

// Returns null both for a key that CharacterId::from_text refuses and for a valid id that was not
// loaded; the caller cannot tell the two apart.
const RuntimeManifest* RuntimeContent::character(std::string_view key) const {
    const auto id = CharacterId::from_text(key);
    return id ? character(*id) : nullptr;
}

const RuntimeManifest* RuntimeContent::prop(std::string_view key) const {
    return find_in(prop_manifests, key);
}
const RuntimeManifest* RuntimeContent::item(std::string_view key) const {
    return find_in(item_manifests, key);
}
const RuntimeManifest* RuntimeContent::terrain(std::string_view key) const {
    return find_in(terrain_manifests, key);
}
const RuntimeManifest* RuntimeContent::weapon(std::string_view key) const {
    return find_in(weapon_manifests, key);
}

}  // namespace zandrel_content::manifest
