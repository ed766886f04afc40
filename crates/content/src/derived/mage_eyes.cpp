// Mage eye-beam emitters: the bounding box of each placed eye outline, less the asset pivot.
#include "zandrel_content/derived/mage_eyes.hpp"

#include <cmath>
#include <limits>

#include "engine/core/numeric.hpp"

#include <fmt/format.h>

namespace zandrel_content::derived {

// Locates an eye component by name, carries its closed outline into world space, subtracts the
// asset pivot and reduces the result to a box centre and a width. MageEyeGeometry::from_content
// runs this for the left eye, then the right, and joins both emitters with the authored facing.
// The first failure ends the work, so a geometry with just one eye is not returned.
engine::Result<EyeBeamEmitter, MageEyeGeometryError> eye_beam_emitter(
    const manifest::RuntimeManifest& manifest, std::string_view component_name) {
    const manifest::RuntimeComponent* eye = nullptr;
    for (const auto& c : manifest.components) {
        if (c.name == component_name) {
            eye = &c;
            break;
        }
    }
    if (!eye) return engine::Err(MageEyeGeometryError(fmt::format("Mage is missing {}", component_name)));
    if (!eye->closed_region_mesh)
        return engine::Err(
            MageEyeGeometryError(fmt::format("Mage {} has no closed eye region", component_name)));
    auto world = component_world_transform(*eye, manifest.components);
    if (!world) return engine::Err(MageEyeGeometryError(std::move(world).error()));

    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inverted, so the first finite point replaces both corners. Points at x 1 and
    // 3, pivot already subtracted, give centre x 2 and width 2.
    Point lo{inf, inf};
    Point hi{-inf, -inf};
    for (const Point v : eye->closed_region_mesh->vertices) {
        const Point p = world->apply(v) - manifest.asset_pivot;
        lo = {engine::nan_min(lo.x, p.x), engine::nan_min(lo.y, p.y)};
        hi = {engine::nan_max(hi.x, p.x), engine::nan_max(hi.y, p.y)};
    }
    const Point center{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
    const float width = hi.x - lo.x;
    // An empty outline leaves the inverted infinities in place, and a single point or a vertical
    // line has width 0; all are refused. The height needs only a finite centre, so a flat
    // horizontal outline passes.
    if (eye->closed_region_mesh->vertices.empty() || !std::isfinite(center.x) || !std::isfinite(center.y) ||
        !std::isfinite(width) || !(width > 0.0f))
        return engine::Err(
            MageEyeGeometryError(fmt::format("Mage {} does not define a valid eye span", component_name)));
    return EyeBeamEmitter{center, width};
}

engine::Result<MageEyeGeometry, MageEyeGeometryError> MageEyeGeometry::from_content(
    const manifest::RuntimeContent& content) {
    const manifest::RuntimeManifest* mage = content.character("mage");
    if (!mage) return engine::Err(MageEyeGeometryError("content is missing Mage"));
    auto left = eye_beam_emitter(*mage, "eye_left");
    if (!left) return engine::Err(std::move(left).error());
    auto right = eye_beam_emitter(*mage, "eye_right");
    if (!right) return engine::Err(std::move(right).error());
    return MageEyeGeometry{*left, *right, mage->presentation.authored_facing};
}

}  // namespace zandrel_content::derived
