// A small sound content set as package texts, with a loader over it, for the loading tests and the
// derived catalogs: the hammerer and the mage, the hammer, a tree prop and an orb symbol.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "fixture.hpp"
#include "package_json.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace fixture {

// Builds manifests in memory and serves them as serialized packages, so loading runs on the same
// kind of text a real source would supply. Each builder returns a fresh value that a test can edit
// freely. sound_content() adds them to a ContentSet, which keeps a catalog row and a package text
// for each, and load() hands the rows and a lookup function to RuntimeContent.
inline RuntimeManifest hammerer() {
    RuntimeManifest m = manifest("hammerer", "character");
    m.asset_pivot = {0, -0.5f};
    m.components.push_back(child("feet", "body"));
    m.components.back().local_transform.position = {0, -1};
    m.regions = {region("hurt_body", "hurt", "body"), region("block", "collision", "body")};
    m.attachment_frames = {frame("weapon_socket_primary", {0.5f, 0})};
    return m;
}

inline RuntimeManifest mage() {
    RuntimeManifest m = manifest("mage", "character");
    for (const char* eye : {"eye_left", "eye_right"}) {
        RuntimeComponent c = child(eye, "body");
        // The eyes carry a closed region instead of a fill mesh; the eye emitters read that region
        // and do not fall back to a fill mesh.
        c.mesh.reset();
        c.closed_region_mesh =
            RuntimeRegionMesh{"closed_contour_region", {{-0.1f, 0}, {0.1f, 0}, {0, 0.05f}}, {0, 1, 2}};
        c.local_transform.position = {std::string(eye) == "eye_left" ? -0.2f : 0.2f, 0.5f};
        m.components.push_back(c);
    }
    // The belly has no mesh of its own and points at the orb, so the set needs the orb package
    // too.
    RuntimeComponent belly = component("belly");
    belly.mesh.reset();
    belly.source_asset_key = "orb";
    belly.source_asset_id = "asset_orb";
    m.components.push_back(belly);
    m.regions = {region("hurt_body", "hurt", "body")};
    m.presentation.authored_facing = AuthoredFacing::right;
    return m;
}

inline RuntimeManifest hammer() {
    RuntimeManifest m = manifest("hammer", "weapons");
    m.components[0].name = "shaft";
    m.components.push_back(component("head_left"));
    m.regions = {region("strike", "attack", "head_left")};
    // grip_primary has to stay first, since a derived test erases the frames after it by position.
    // Distances to the attack point are 0.6 from the primary grip, 1.0 from the secondary and 1.15
    // from the reach limit, which gives the increasing reaches the combat geometry requires.
    m.attachment_frames = {frame("grip_primary", {0, 0.5f}), frame("grip_secondary", {0, 0.1f}),
                           frame("attack_point_primary", {0, 1.1f}),
                           frame("reach_limit_primary", {0, -0.05f})};
    return m;
}

inline RuntimeManifest orb() {
    RuntimeManifest m = manifest("orb", "symbols");
    m.components.push_back(child("ring", "body"));
    // A reference inside the orb stays unresolved: references resolve one level deep.
    m.components.back().mesh.reset();
    m.components.back().source_asset_key = "tree";
    m.components.back().source_asset_id = "asset_tree";
    return m;
}

inline RuntimeManifest tree() {
    RuntimeManifest m = manifest("tree", "props");
    m.regions = {authored_region("trunk", "collision", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3})};
    return m;
}

// Catalog rows and package texts, keyed by (type, key); tests edit either before loading.
struct ContentSet {
    RuntimeCatalog catalog{4, {}};
    std::map<std::pair<std::string, std::string>, std::string> packages;

    void add(const RuntimeManifest& m) { add_text(m.asset_type, m.asset_key, package_json(m).dump()); }
    // Takes raw text, so a test can store a package that no manifest would produce. Adding the
    // same type and key twice appends a second row but replaces the stored text.
    void add_text(std::string type, std::string key, std::string text) {
        // The row copies key and type first, because the next statement moves them away.
        catalog.assets.push_back({key, type, "single"});
        packages[{std::move(type), std::move(key)}] = std::move(text);
    }
    // The returned function holds a pointer to this set, so the set must outlive it, and later
    // edits to packages are visible through it.
    PackageLoader loader() const {
        return
            [this](std::string_view type, std::string_view key) -> engine::Result<std::string, ContentError> {
                const auto it = packages.find({std::string(type), std::string(key)});
                if (it == packages.end())
                    return engine::Err(
                        ContentError("missing embedded " + std::string(type) + " asset " + std::string(key)));
                return it->second;
            };
    }
    engine::Result<RuntimeContent, ContentError> load() const {
        return RuntimeContent::from_source_loader(catalog, loader());
    }
};

inline ContentSet sound_content() {
    ContentSet set;
    for (const RuntimeManifest& m : {hammer(), hammerer(), mage(), orb(), tree()}) set.add(m);
    return set;
}

}  // namespace fixture
