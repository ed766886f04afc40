// Building the character asset library and the per-character values read from it.
#include "zandrel_client/tessary/asset_library.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "zandrel_client/eyes/eye_geometry.hpp"
#include "zandrel_client/tessary/component_transform.hpp"

namespace zandrel_client::tessary {
namespace {

// The isfinite test turns away NaN and infinity before the sign is looked at.
bool finite_positive(float value) { return std::isfinite(value) && value > 0.0f; }

// Measures the pupil radius on the Hammerer's eye, from which from_content derives the collision
// radius stored for the whole library. The first component with either eye name decides: if it has
// no closed region the call fails, without trying the other eye.
engine::Result<float, TessaryAssetError> hammerer_pupil_radius(const RuntimeContent& content,
                                                               float pupil_area_ratio) {
    const RuntimeManifest* hammerer = content.character(std::string_view("hammerer"));
    if (hammerer == nullptr) return engine::Err(TessaryAssetError("character catalog is missing Hammerer"));
    const auto eye =
        std::find_if(hammerer->components.begin(), hammerer->components.end(),
                     [](const auto& c) { return c.name == "eye_left" || c.name == "eye_right"; });
    if (eye == hammerer->components.end() || !eye->closed_region_mesh)
        return engine::Err(
            TessaryAssetError("Hammerer is missing a closed eye region for pupil normalization"));
    const auto radius = eyes::EyeCollider::pupil_radius_from_region_mesh(
        eye->closed_region_mesh->vertices, eye->closed_region_mesh->indices, pupil_area_ratio);
    if (!radius) return engine::Err(TessaryAssetError("Hammerer eye region has invalid geometry"));
    return *radius;
}

// The highest fill vertex of one mesh placed by `world`, its local pivot taken off first.
void raise_top(float& top, const RuntimeComponent& component, const ComponentTransform& world) {
    // A component without a fill adds nothing to the height; its contour stroke is not considered.
    if (!component.mesh) return;
    const glm::vec2 pivot = component.local_pivot.value_or(glm::vec2{0.0f, 0.0f});
    for (const glm::vec2 v : component.mesh->vertices) {
        const float height = world.apply(v - pivot).y;
        // A NaN height leaves top as it was. Positive infinity does get through, and
        // health_bar_offset_y then falls back to its fixed offset.
        if (!std::isnan(height)) top = std::max(top, height);
    }
}

}  // namespace

// Checks the four ratios before it reads the content, so a bad ratio is reported ahead of a
// missing Hammerer. The tests are written as negated conditions, which makes NaN fail them too.
engine::Result<CharacterAssetLibrary, TessaryAssetError> CharacterAssetLibrary::from_content(
    RuntimeContent content, float pupil_area_ratio, float hammerer_collision_radius_ratio,
    float mage_pupil_size_ratio, float mage_pupil_edge_clearance_ratio) {
    if (!(finite_positive(pupil_area_ratio) && pupil_area_ratio < 1.0f))
        return engine::Err(TessaryAssetError("pupil area ratio must be finite and between zero and one"));
    // One is allowed here, unlike for the pupil area ratio: the collision circle may be as large
    // as the pupil.
    if (!(finite_positive(hammerer_collision_radius_ratio) && hammerer_collision_radius_ratio <= 1.0f))
        return engine::Err(TessaryAssetError(
            "Hammerer collision radius ratio must be finite, greater than zero, and at most one"));
    // There is no upper limit at this point; eye_collider caps the area ratio that results from
    // it.
    if (!finite_positive(mage_pupil_size_ratio))
        return engine::Err(TessaryAssetError("Mage pupil size ratio must be finite and greater than zero"));
    if (!(std::isfinite(mage_pupil_edge_clearance_ratio) && mage_pupil_edge_clearance_ratio >= 0.0f &&
          mage_pupil_edge_clearance_ratio <= 1.0f))
        return engine::Err(
            TessaryAssetError("Mage pupil edge clearance ratio must be finite and between zero and one"));
    // This must run before content is moved into the library below, because it reads the
    // Hammerer's manifest from it.
    auto radius = hammerer_pupil_radius(content, pupil_area_ratio);
    if (!radius) return engine::Err(std::move(radius).error());
    // The stored collision radius is an absolute length: a pupil radius of 0.1 and a ratio of 0.5
    // give 0.05.
    return CharacterAssetLibrary{std::move(content), pupil_area_ratio,
                                 hammerer_collision_radius_ratio * *radius, mage_pupil_size_ratio,
                                 mage_pupil_edge_clearance_ratio};
}

// The documents are const, so their content is copied into the library and they stay usable
// afterwards.
engine::Result<CharacterAssetLibrary, TessaryAssetError> library_from_documents(
    const zandrel_subzandrel::GameDocuments& documents) {
    const auto& eyes = documents.tuning.eyes;
    const auto& mage = documents.design.mage;
    return CharacterAssetLibrary::from_content(documents.content, eyes.pupil_area_ratio,
                                               eyes.hammerer_collision_radius_ratio, mage.pupil_size_ratio,
                                               mage.pupil_edge_clearance_ratio);
}

// Gives the body's origin relative to the asset pivot: a body at (0.5, 1.2) with the pivot at
// (0.5, 0.2) yields (0, 1). Without a component named "body" the result is zero, with no pivot
// subtracted.
glm::vec2 manifest_body_pivot(const RuntimeManifest& manifest) {
    const auto body = std::find_if(manifest.components.begin(), manifest.components.end(),
                                   [](const auto& c) { return c.name == "body"; });
    if (body == manifest.components.end()) return {0.0f, 0.0f};
    const glm::vec3 t = component_world_transform(*body, manifest.components).translation;
    return {t.x - manifest.asset_pivot.x, t.y - manifest.asset_pivot.y};
}

// An unknown id yields the same zero offset as a manifest without a body.
glm::vec2 CharacterAssetLibrary::body_pivot(const CharacterId& id) const {
    const RuntimeManifest* manifest = content.character(id);
    return manifest != nullptr ? manifest_body_pivot(*manifest) : glm::vec2{0.0f, 0.0f};
}

// Finds the highest fill vertex of the components and their nested components, then measures it
// from the asset pivot with a gap of 0.08. A top of 1.5 and a pivot height of 0.5 give 1.08.
float CharacterAssetLibrary::health_bar_offset_y(const CharacterId& id) const {
    constexpr float kFallback = 1.05f;
    const RuntimeManifest* manifest = content.character(id);
    if (manifest == nullptr) return kFallback;
    // Starting at minus infinity lets a character that lies wholly below zero still set the top,
    // and doubles as the mark for no vertex found.
    float top = -std::numeric_limits<float>::infinity();
    for (const RuntimeComponent& c : manifest->components) {
        // Nested components have no place in the parent list, so their transform is chained onto
        // that of the component holding them.
        const ComponentTransform world = component_world_transform(c, manifest->components);
        raise_top(top, c, world);
        for (const RuntimeComponent& n : c.source_components)
            raise_top(top, n, world.then(local_transform(n.local_transform)));
    }
    // Catches both a manifest without fill vertices and an infinite vertex height.
    if (!std::isfinite(top)) return kFallback;
    return top - manifest->asset_pivot.y + 0.08f;
}

}  // namespace zandrel_client::tessary
