// Arbitrary points and indices (NaN, huge, out of range) into the eye, pupil, mesh and icon builders.
// Each must give an absent result or one error, in bounded time; nothing may crash or read out of range.
// Layout: byte 0 point count (mod 64), byte 1 index count (mod 96), byte 2 index range (0: within the
// points, else raw), then f32 coordinates, then u32 indices (little-endian), missing bytes read as zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/mat4x4.hpp>

#include "zandrel_client/eyes/eye_geometry.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/subzandrel/object_icon.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace {

using namespace zandrel_client;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value |= std::uint32_t{byte()} << (8 * k);
        return value;
    }
    float real() {
        const std::uint32_t bits = word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::size_t point_count = in.byte() % 64;
    const std::size_t index_count = in.byte() % 96;
    const bool within = in.byte() == 0;
    std::vector<eyes::Point> points;
    for (std::size_t i = 0; i < point_count; ++i) points.push_back({in.real(), in.real()});
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < index_count; ++i) {
        const std::uint32_t raw = in.word();
        indices.push_back(within && point_count > 0 ? static_cast<std::uint32_t>(raw % point_count) : raw);
    }
    const float ratio = in.real();
    const float clearance = in.real();
    const glm::vec2 gaze{in.real(), in.real()};

    (void)eyes::region_boundary(points, indices);
    (void)eyes::EyeCollider::pupil_radius_from_region_mesh(points, indices, ratio);
    auto collider = eyes::EyeCollider::from_region_mesh(points, indices, ratio, clearance);
    if (!collider) collider = eyes::EyeCollider::from_region_mesh(points, indices, 0.25f, 0.05f);
    if (const auto outline = eyes::outline_boundary(points, indices)) {
        if (auto stroked = eyes::EyeCollider::from_boundary(*outline, 0.25f, 0.05f)) collider = stroked;
    }
    if (collider) {
        collider->clip_segments = eyes::stroke_centerline_segments(points, indices);
        eyes::EyePupil pupil{*collider, engine::Entity{}};
        glm::mat4 world(1.0f);
        world[0][0] = in.real();
        world[1][1] = in.real();
        const eyes::Point centre = pupil.position_for_world_gaze(gaze, world);
        (void)tessary::pupil_mesh(pupil.clipped_geometry(centre));
        pupil.collider.clip_segments.reset();
        (void)eyes::clipped_pupil_geometry(pupil.collider, centre);
    }
    if (points.size() >= 3) (void)eyes::clip_polygon_to_half_plane(points, points[0], points[1], points[2]);

    // Meshes and icons take only what the content loader lets through: indices within the points.
    if (within && !points.empty()) {
        (void)tessary::flat_world_mesh(points, indices);
        zandrel_content::manifest::RuntimeComponent component;
        component.component_id = "fuzzed";
        component.mesh = zandrel_content::manifest::RuntimeMesh{points, indices};
        component.contour_stroke_mesh =
            zandrel_content::manifest::RuntimeStrokeMesh{true, 0.01f, points, indices, {}};
        zandrel_content::manifest::RuntimeManifest manifest;
        manifest.asset_key = "fuzzed";
        manifest.components = {component};
        if (const auto icon = subzandrel::ObjectIcon::from_manifest(manifest, "fuzzed")) {
            subzandrel::ObjectMeshBuilder builder;
            builder.push_icon(*icon, 1.0f, 2.0f);
            (void)builder.build();
        }
        (void)subzandrel::IconGeometry::from_manifest(manifest);
    }
    return 0;
}
