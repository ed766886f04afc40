// Conversion of a read package into a manifest, the structural checks of a manifest and the lookup
// of attachment frames by role.
#include "zandrel_content/manifest.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace zandrel_content::manifest {
namespace {

// Turns a raw manifest into the runtime form, checks one asset's contents and finds attachment
// frames by role. Conversion tests just the identity and the category; validate_asset_contents is
// a separate call that covers geometry, names and references. It sorts the component ids once,
// uses that list to find duplicates and then hands it to validate_component for the parent lookup.
// Checks stop at the first failing group and report it as a ContentError that starts with the
// asset key or the component id.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool sound_triangle_list(const std::vector<Point>& vertices, const std::vector<std::uint32_t>& indices) {
    // Both lists must hold something, and the indices must come in whole triples. This also means
    // that the zero starting values of the folds below cannot stand in for a missing vertex or
    // index.
    if (vertices.empty() || indices.empty() || indices.size() % 3 != 0) return false;
    // Whole-list folds without early exits, so that both loops vectorize; content is sound as a rule.
    // A float is finite when its bits without the sign lie below those of infinity; the largest such
    // magnitude is an integer fold, which vectorizes where a fold of float compares does not.
    constexpr std::uint32_t magnitude_bits = 0x7FFFFFFFu;
    std::uint32_t largest_magnitude = 0;
    for (const Point& v : vertices)
        largest_magnitude = std::max({largest_magnitude, std::bit_cast<std::uint32_t>(v.x) & magnitude_bits,
                                      std::bit_cast<std::uint32_t>(v.y) & magnitude_bits});
    std::uint32_t largest_index = 0;
    for (const std::uint32_t i : indices) largest_index = std::max(largest_index, i);
    // For example, -2.0 has the bits 0xC0000000, masked to 0x40000000, which lies below infinity's
    // 0x7F800000; a NaN masks to more than that and fails. With three vertices a largest index of
    // 2 passes and 3 does not.
    return largest_magnitude < std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()) &&
           largest_index < vertices.size();
}

// The field's texts, sorted, so that uniqueness is a look at neighbours and membership a binary
// search; cheaper than hashing for the few dozen names of an asset.
template <class Items, class Field>
std::vector<std::string_view> sorted_texts(const Items& items, Field field) {
    // The views borrow from the items, so the items must outlive the returned list and stay
    // unchanged while it is in use.
    std::vector<std::string_view> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(field(item));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Looks at neighbours alone, so the list must already be sorted: "a", "b", "a" would pass
// unsorted.
bool distinct(const std::vector<std::string_view>& sorted) {
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// True when no two items give the same text; empty texts count like any other. A few items are compared
// pairwise, which needs no list of their own.
template <class Items, class Field>
bool unique_by(const Items& items, Field field) {
    if (items.size() < 2) return true;
    // At the limit of eight items this costs at most 28 comparisons and no allocation.
    if (items.size() <= 8) {
        for (auto a = items.begin(); a != items.end(); ++a)
            for (auto b = std::next(a); b != items.end(); ++b)
                if (field(*a) == field(*b)) return false;
        return true;
    }
    return distinct(sorted_texts(items, field));
}

bool accepted_region_role(std::string_view role) {
    return role == "hurt" || role == "attack" || role == "collision" || role == "destructible";
}

// A region that takes its geometry from a component passes without a look at its own vertices and
// indices; an authored one must bring a sound triangle list. Any other source is refused, and both
// kinds must name a source component.
bool valid_region(const RuntimeRegion& region) {
    if (region.region_id.empty() || region.name.empty() || !accepted_region_role(region.role)) return false;
    if (region.source_component_id.empty()) return false;
    if (region.geometry_source == "component") return true;
    if (region.geometry_source == "authored") return sound_triangle_list(region.vertices, region.indices);
    return false;
}

// component_ids must be the sorted ids of the whole asset, since the parent is found by binary
// search. The tests run in a fixed order and the first failure decides the message.
engine::Result<void, ContentError> validate_component(const RuntimeComponent& component,
                                                      const std::vector<std::string_view>& component_ids) {
    const std::string& id = component.component_id;
    const auto fail = [&](std::string_view what) {
        return engine::Err(ContentError(fmt::format("{} {}", id, what)));
    };

    // Corners may be absent only when the component names a source asset; when present they are
    // checked either way.
    if (!component.source_asset_key && !component.projection_depth_corners)
        return fail("is missing projection-depth Corner Points");
    if (component.projection_depth_corners) {
        const auto& corners = *component.projection_depth_corners;
        bool ok = unique_by(corners, [](const auto& c) -> std::string_view { return c.point_id; });
        for (const auto& corner : corners) ok = ok && !corner.point_id.empty() && finite(corner.position);
        if (!ok) return fail("has invalid projection-depth Corner Points");
    }

    // The component pivot wins over the local pivot, and the origin serves when neither is given.
    // Only the pivot chosen here is tested.
    const Point pivot = component.component_pivot.value_or(component.local_pivot.value_or(Point{0.0f, 0.0f}));
    const RuntimeTransform& t = component.local_transform;
    // A zero scale of either sign would flatten the component; the check compares with 0.0, which −0.0
    // equals.
    if (!finite(pivot) || !finite(t.position) || !std::isfinite(t.rotation_radians) || !finite(t.scale) ||
        t.scale.x == 0.0f || t.scale.y == 0.0f)
        return fail("has invalid transform data");

    if (component.parent_component_id &&
        !std::binary_search(component_ids.begin(), component_ids.end(),
                            std::string_view(*component.parent_component_id)))
        return fail("has an unknown parent");

    if (component.mesh && !sound_triangle_list(component.mesh->vertices, component.mesh->indices))
        return fail("has invalid mesh geometry");

    if (const auto& closed = component.closed_region_mesh) {
        if (closed->role != "closed_contour_region") return fail("has an invalid closed region role");
        if (!sound_triangle_list(closed->vertices, closed->indices)) return fail("has invalid mesh geometry");
    }

    if (const auto& stroke = component.contour_stroke_mesh) {
        // The width must be positive even when the outline is disabled.
        if (!std::isfinite(stroke->stroke_width_meters) || !(stroke->stroke_width_meters > 0.0f))
            return fail("has an invalid contour stroke width");
        if (stroke->has_outline) {
            if (!sound_triangle_list(stroke->vertices, stroke->indices))
                return fail("has invalid mesh geometry");
        } else if (!stroke->vertices.empty() || !stroke->indices.empty()) {
            // A disabled outline must have both lists empty, so leftover geometry is an error and
            // is not silently ignored.
            return fail("has a disabled outline with geometry");
        }
    }
    return {};
}

}  // namespace

// A value outside the enumeration also gives "neutral". authored_facing_from_string compares
// against these spellings, so changing one changes what is accepted on reading.
std::string_view to_string(AuthoredFacing facing) {
    switch (facing) {
        case AuthoredFacing::left:
            return "left";
        case AuthoredFacing::right:
            return "right";
        case AuthoredFacing::neutral:
            return "neutral";
        case AuthoredFacing::top:
            return "top";
        case AuthoredFacing::down:
            return "down";
    }
    return "neutral";
}

// The match is exact and case-sensitive; an unknown text gives no value, not neutral.
std::optional<AuthoredFacing> authored_facing_from_string(std::string_view text) {
    for (const AuthoredFacing f : {AuthoredFacing::left, AuthoredFacing::right, AuthoredFacing::neutral,
                                   AuthoredFacing::top, AuthoredFacing::down})
        if (to_string(f) == text) return f;
    return std::nullopt;
}

// Takes the raw record by value and moves its contents out. Both refusals come before the first
// move because their messages still need the asset key. The category is not carried over, as only
// "single" gets past this point.
engine::Result<RuntimeManifest, std::string> RuntimeManifest::try_from(RawRuntimeManifest raw) {
    if (raw.asset_id.empty()) return engine::Err(fmt::format("{} carries no asset identity", raw.asset_key));
    if (raw.asset_category != "single")
        return engine::Err(
            fmt::format("{} has unsupported asset category {}", raw.asset_key, raw.asset_category));
    RuntimeManifest manifest;
    manifest.schema_version = raw.schema_version;
    manifest.asset_id = std::move(raw.asset_id);
    manifest.asset_key = std::move(raw.asset_key);
    manifest.asset_type = std::move(raw.asset_type);
    manifest.asset_pivot = raw.asset_pivot;
    manifest.presentation = raw.presentation;
    manifest.components = std::move(raw.components);
    manifest.attachment_frames = std::move(raw.attachment_frames);
    manifest.regions = std::move(raw.regions);
    return manifest;
}

engine::Result<void, ContentError> validate_asset_contents(const RuntimeManifest& manifest) {
    const std::string& key = manifest.asset_key;
    const auto fail = [&](std::string_view what) {
        return engine::Err(ContentError(fmt::format("{} {}", key, what)));
    };

    if (!finite(manifest.asset_pivot) || manifest.components.empty())
        return fail("has invalid asset metadata");

    // Holds views into the manifest's own strings, valid for the rest of this function because the
    // manifest is const here.
    const auto component_ids =
        sorted_texts(manifest.components, [](const auto& c) -> std::string_view { return c.component_id; });
    if (!distinct(component_ids) ||
        !unique_by(manifest.components, [](const auto& c) -> std::string_view { return c.name; }))
        return fail("has duplicate component identities");

    bool regions_ok =
        unique_by(manifest.regions, [](const auto& r) -> std::string_view { return r.region_id; }) &&
        unique_by(manifest.regions, [](const auto& r) -> std::string_view { return r.name; });
    // Once one region fails, the later ones are no longer examined; the message names the asset,
    // not the region.
    for (const auto& region : manifest.regions) regions_ok = regions_ok && valid_region(region);
    if (!regions_ok) return fail("has invalid authored Regions");

    // The component's error is passed on as it is, so its text begins with the component id and
    // not the asset key.
    for (const auto& component : manifest.components)
        if (auto checked = validate_component(component, component_ids); !checked) return checked;

    bool frames_ok =
        unique_by(manifest.attachment_frames, [](const auto& f) -> std::string_view { return f.frame_id; }) &&
        unique_by(manifest.attachment_frames, [](const auto& f) -> std::string_view { return f.role; });
    for (const auto& frame : manifest.attachment_frames)
        frames_ok = frames_ok && !frame.frame_id.empty() && !frame.role.empty() &&
                    finite(frame.asset_transform.position) &&
                    std::isfinite(frame.asset_transform.rotation_radians);
    if (!frames_ok) return fail("has invalid attachment frames");
    return {};
}

// The result points into the manifest's own list, so it is valid only while that manifest lives
// and the list is not changed.
engine::Result<const RuntimeAttachmentFrame*, ContentError> attachment_frame(const RuntimeManifest& manifest,
                                                                             std::string_view role) {
    const RuntimeAttachmentFrame* found = nullptr;
    for (const auto& frame : manifest.attachment_frames) {
        if (frame.role != role) continue;
        // The search goes on after a match, so that a second frame with the same role is reported
        // instead of the first one being picked. This holds even for a manifest that has not been
        // through validate_asset_contents.
        if (found)
            return engine::Err(
                ContentError(fmt::format("{} has duplicate attachment frame {}", manifest.asset_key, role)));
        found = &frame;
    }
    if (!found)
        return engine::Err(
            ContentError(fmt::format("{} is missing attachment frame {}", manifest.asset_key, role)));
    return found;
}

}  // namespace zandrel_content::manifest
