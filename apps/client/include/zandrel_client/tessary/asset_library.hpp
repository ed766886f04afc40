// The client's read-only view of the content catalog for drawing, with the eye values every character
// visual shares; built once at start-up.
#pragma once

#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/result.hpp"
#include "zandrel_client/tessary/error.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace zandrel_client::tessary {

using zandrel_content::manifest::CharacterId;
using zandrel_content::manifest::RuntimeContent;
using zandrel_content::manifest::RuntimeManifest;

// Resource; never changed after construction.
struct CharacterAssetLibrary {
    RuntimeContent content;
    float pupil_area_ratio = 0.0f;        // share of an eye covered by its pupil, in (0, 1)
    float pupil_collision_radius = 0.0f;  // how close any pupil centre may come to its rim (not the mage's)
    float mage_pupil_size_ratio = 0.0f;
    float mage_pupil_edge_clearance_ratio = 0.0f;  // share of the mage pupil's radius, in [0, 1]

    // Checks the ratios, then measures the Hammerer's first eye region; the first failure is the error.
    static engine::Result<CharacterAssetLibrary, TessaryAssetError> from_content(
        RuntimeContent content, float pupil_area_ratio, float hammerer_collision_radius_ratio,
        float mage_pupil_size_ratio, float mage_pupil_edge_clearance_ratio);

    // Where the character's "body" component sits relative to its asset pivot; (0, 0) without one.
    glm::vec2 body_pivot(const CharacterId& id) const;
    // Height of the health bar above the character's origin: 0.08 over its highest fill vertex, 1.05
    // for an unknown character or one without fills.
    float health_bar_offset_y(const CharacterId& id) const;
    std::vector<CharacterId> ids() const { return content.ids(); }
    const RuntimeManifest* prop(std::string_view key) const { return content.prop(key); }
};

// The library of a copy of the documents' content, with the tuning's eye values and the mage design's.
engine::Result<CharacterAssetLibrary, TessaryAssetError> library_from_documents(
    const zandrel_subzandrel::GameDocuments& documents);

// Where the manifest's first "body" component sits relative to its asset pivot; (0, 0) without one.
glm::vec2 manifest_body_pivot(const RuntimeManifest& manifest);

}  // namespace zandrel_client::tessary
