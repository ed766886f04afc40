// The catalog rows with their identities: the orb and the heart keep asset_7 and asset_8, which the
// bards' references name, and asset_46 stays retired with the old cobblestone.
#include "catalog.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "casters.hpp"
#include "fighters.hpp"
#include "objects.hpp"
#include "shading.hpp"
#include "terrain.hpp"

namespace content_gen {

namespace {

// Builds one table of assets on first use and serves everything else from it: the catalog text,
// the id lookup and the drawing of a single asset. Ids come first from the fixed table, then from
// the lowest free numbers in the order kinds() lists the keys, and the rows are sorted by key only
// after that. Drawing a row looks its key up in one map merged from the families of drawing
// functions, so a key must stand both in kinds() and in one of those families.
struct Kind {
    const char* type;
    std::vector<const char*> keys;
};

// For keys without a fixed id the order here decides the number: archerm is the first such key and
// becomes asset_1, ashen asset_2, and ankh asset_9 because 7 and 8 are taken. Adding or moving
// such a key in the middle renumbers those after it.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"character", {"archerf", "archerm",  "ashen",      "barde",    "bardef", "chantres", "conjurer",
                       "glavia",  "glavier",  "hammera",    "hammerer", "mage",   "monk",     "rogua",
                       "rogue",   "sorcerer", "the_mirror", "warrior",  "wizard", "zafire"}},
        {"props",
         {"ankh", "box", "card", "cloud", "coin", "lightning_bolt", "totem_of_life", "totem_of_mana",
          "totem_of_time", "tree"}},
        {"items", {"antidote", "bandage", "bell", "cream", "potion", "vial", "waterpot"}},
        {"terrain",
         {"cobblestone01", "grass", "grass01", "grass02", "grass03", "grass04", "river", "river01", "river02",
          "river03"}},
        {"weapons",
         {"arrow", "bomb", "bow", "dagger", "fist", "hammer", "needle", "stone", "throwing_knife",
          "throwing_star"}},
        {"symbols", {"heart", "orb", "plus", "snow", "star"}},
    };
    return all;
}

// Identities already handed out by the asset tool; the rest are numbered from the free ones in order.
const std::map<std::string, int>& fixed_ids() {
    // build_rows takes these numbers unchecked, so each must be unique and differ from kRetiredId.
    // A key must be spelt as in kinds(), or its number is merely kept unused.
    static const std::map<std::string, int> ids = {
        {"orb", 7},     {"heart", 8},     {"archerf", 10},    {"barde", 11},   {"chantres", 12},
        {"glavia", 13}, {"glavier", 14},  {"hammerer", 15},   {"mage", 16},    {"monk", 17},
        {"rogue", 18},  {"sorcerer", 19}, {"the_mirror", 20}, {"warrior", 21}, {"wizard", 22},
        {"zafire", 23}, {"hammer", 24},   {"dagger", 25},     {"tree", 26},    {"potion", 27},
        {"grass", 28}};
    return ids;
}
// Put into the used set before numbering starts, so the count steps over it: grass02 gets 45 and
// grass03 gets 47.
constexpr int kRetiredId = 46;

// Underscores become spaces and each word gets a capital, then the joining words are lowered
// again: totem_of_life gives Totem of Life, cobblestone01 gives Cobblestone 01.
std::string display_name(const std::string& key) {
    std::string out;
    bool start = true;
    for (char c : key) {
        if (c == '_') {
            out += ' ';
            start = true;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) && !out.empty() &&
            !std::isdigit(static_cast<unsigned char>(out.back())))
            out += ' ';
        out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    // The leading space in the pattern keeps a first word capitalised, so the_mirror becomes The
    // Mirror.
    for (const char* small : {" Of ", " The "}) {
        const auto at = out.find(small);
        if (at != std::string::npos && at > 0)
            out[at + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[at + 1])));
    }
    return out;
}

std::vector<CatalogRow> build_rows() {
    std::vector<CatalogRow> rows;
    std::set<int> used = {kRetiredId};
    for (const auto& [key, id] : fixed_ids()) used.insert(id);
    int next_free = 1;
    for (const Kind& kind : kinds()) {
        for (const char* key : kind.keys) {
            int id = 0;
            if (const auto it = fixed_ids().find(key); it != fixed_ids().end()) {
                id = it->second;
            } else {
                while (used.contains(next_free)) ++next_free;
                id = next_free;
                used.insert(id);
            }
            rows.push_back({key, kind.type, "asset_" + std::to_string(id), display_name(key)});
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const CatalogRow& a, const CatalogRow& b) { return a.key < b.key; });
    return rows;
}

}  // namespace

const std::vector<CatalogRow>& catalog_rows() {
    static const std::vector<CatalogRow> rows = build_rows();
    return rows;
}

std::string asset_id_of(const std::string& key) {
    for (const CatalogRow& row : catalog_rows()) {
        if (row.key == key) return row.id;
    }
    throw std::logic_error("no catalog row for " + key);
}

std::string catalog_json() {
    nlohmann::ordered_json j;
    j["schema_version"] = 4;
    j["world_key"] = "quillmere";
    j["world_name"] = "Quillmere";
    nlohmann::ordered_json assets = nlohmann::ordered_json::array();
    for (const CatalogRow& row : catalog_rows()) {
        assets.push_back({{"asset_id", row.id},
                          {"asset_key", row.key},
                          {"asset_type", row.type},
                          {"asset_category", "single"},
                          {"display_name", row.display_name},
                          {"previous_keys", nlohmann::ordered_json::array()},
                          {"runtime_package", "TessaryRuntimeExports/" + row.key + "/manifest.json"}});
    }
    j["assets"] = std::move(assets);
    // The brace levels matter: a list of pairs that start with a string is read as an object, and
    // the explicit array call keeps that one object inside a list.
    j["retired_assets"] = nlohmann::ordered_json::array(
        {{{"asset_id", "asset_" + std::to_string(kRetiredId)}, {"last_asset_key", "cobblestone"}}});
    return j.dump(2) + "\n";
}

Asset draw(const CatalogRow& row) {
    // Merged once, on the first call. merge leaves an entry alone when its key is already present,
    // so on a clash the earlier family wins: casters, fighters, objects, terrain.
    static const std::map<std::string, Drawing> drawings = [] {
        std::map<std::string, Drawing> all = caster_drawings();
        all.merge(fighter_drawings());
        all.merge(object_drawings());
        all.merge(terrain_drawings());
        return all;
    }();
    const auto it = drawings.find(row.key);
    if (it == drawings.end()) throw std::logic_error("no drawing for " + row.key);
    Asset asset;
    asset.key = row.key;
    asset.type = row.type;
    asset.id = row.id;
    asset.display_name = row.display_name;
    if (row.type == "character") asset.facing = "right";
    // The identity is filled in before the drawing runs, and the shading check comes last because
    // it needs the finished components.
    it->second(asset);
    check_shading(asset);
    return asset;
}

}  // namespace content_gen
