// Mesh assets from point lists: positions, paper texture coordinates and indices.
#include "zandrel_client/tessary/mesh.hpp"

#include <vector>

namespace zandrel_client::tessary {

// Turns point lists and triangle indices into mesh assets. The flat variants put their points at z
// = 0 and end in this one builder, which copies positions and indices as given, without checking
// that the indices are in range.
engine::Mesh mesh_from_parts_3d(std::span<const glm::vec3> positions,
                                std::span<const std::uint32_t> indices) {
    engine::Mesh mesh;
    mesh.positions.assign(positions.begin(), positions.end());
    mesh.uvs.reserve(positions.size());
    // Texture coordinates come from x and y alone, at a fixed scale per metre, so the paper grain
    // keeps its size whatever the mesh's size. Points that differ only in z share a coordinate.
    for (const glm::vec3& p : positions)
        mesh.uvs.emplace_back(p.x * kPaperUvPerMeter, p.y * kPaperUvPerMeter);
    mesh.indices.assign(indices.begin(), indices.end());
    return mesh;
}

engine::Mesh mesh_from_parts(std::span<const std::array<float, 2>> points,
                             std::span<const std::uint32_t> indices) {
    std::vector<glm::vec3> positions;
    positions.reserve(points.size());
    for (const auto& p : points) positions.emplace_back(p[0], p[1], 0.0f);
    return mesh_from_parts_3d(positions, indices);
}

engine::Mesh flat_world_mesh(std::span<const glm::vec2> points, std::span<const std::uint32_t> indices) {
    std::vector<glm::vec3> positions;
    positions.reserve(points.size());
    for (const glm::vec2& p : points) positions.emplace_back(p, 0.0f);
    return mesh_from_parts_3d(positions, indices);
}

// Shares its name with the array version, so callers need not care which point type they hold.
engine::Mesh mesh_from_parts(std::span<const glm::vec2> points, std::span<const std::uint32_t> indices) {
    return flat_world_mesh(points, indices);
}

engine::Mesh pupil_mesh(const eyes::PupilGeometry& geometry) {
    return mesh_from_parts(geometry.points, geometry.indices);
}

}  // namespace zandrel_client::tessary
