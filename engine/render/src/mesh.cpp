// Mesh bounds, the upload checks and the uploaded size.
#include "engine/render/mesh.hpp"

#include <fmt/format.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace engine {

// Empty when there is no vertex with three finite coordinates, so a caller can tell "no box" from
// a box of zero size around a single point.
std::optional<Aabb> Mesh::bounds() const {
    std::optional<Aabb> box;
    for (const glm::vec3& p : positions) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        if (!box) {
            box = Aabb{p, p};
        } else {
            box->min = glm::min(box->min, p);
            box->max = glm::max(box->max, p);
        }
    }
    return box;
}

// An empty mesh passes. Texture coordinates and colours are optional, but when given there must be
// one per vertex.
Result<void, std::string> Mesh::validate() const {
    if (indices.size() % 3 != 0)
        return Err(fmt::format("index count {} is not a multiple of 3", indices.size()));
    if (!uvs.empty() && uvs.size() != positions.size())
        return Err(fmt::format("{} texture coordinates for {} vertices", uvs.size(), positions.size()));
    if (!colours.empty() && colours.size() != positions.size())
        return Err(fmt::format("{} vertex colours for {} vertices", colours.size(), positions.size()));
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= positions.size())
            return Err(fmt::format("index {} at {} is not below the vertex count {}", indices[i], i,
                                   positions.size()));
    return {};
}

// Finds the single linear map from local xy to texture coordinates that holds for the whole flat
// mesh, or nothing if there is none. It checks its input itself, so it does not rely on validate()
// having run.
std::optional<glm::mat2> Mesh::uv_per_local() const {
    if (uvs.empty() || uvs.size() != positions.size() || indices.size() % 3 != 0) return std::nullopt;
    // The map from the first triangle with some area, then every vertex checked against it.
    std::optional<glm::mat2> uv_step;
    glm::vec2 origin_xy{0.0f}, origin_uv{0.0f};
    for (std::size_t t = 0; t + 2 < indices.size() && !uv_step; t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) return std::nullopt;
        const glm::vec2 pa(positions[a]);
        const glm::mat2 xy{glm::vec2(positions[b]) - pa, glm::vec2(positions[c]) - pa};
        const float area = glm::determinant(xy);
        const float size = glm::length(xy[0]) * glm::length(xy[1]);
        // The area is the product of the edge lengths times the sine of their angle, so this drops
        // near-parallel edges at any mesh scale. Negating the comparison also drops zero-length
        // edges and NaN.
        if (!std::isfinite(area) || !(std::fabs(area) > 1e-6f * size)) continue;
        // Edges (2, 0) and (0, 4) with texture steps (1, 0) and (0, 1) give the columns (0.5, 0)
        // and (0, 0.25).
        uv_step = glm::mat2{uvs[b] - uvs[a], uvs[c] - uvs[a]} * glm::inverse(xy);
        origin_xy = pa;
        origin_uv = uvs[a];
    }
    if (!uv_step) return std::nullopt;
    const float z = positions.front().z;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Compared exactly: a mesh that is not flat in z has no such map.
        if (positions[i].z != z) return std::nullopt;
        const glm::vec2 want = origin_uv + *uv_step * (glm::vec2(positions[i]) - origin_xy);
        const glm::vec2 off = glm::abs(want - uvs[i]);
        // The tolerance grows with the coordinate: 1e-5 near 0, 1e-3 at 99.
        const glm::vec2 allowed = 1e-5f * (glm::vec2(1.0f) + glm::abs(uvs[i]));
        // Written as a negation so that a NaN difference is refused too.
        if (!(off.x <= allowed.x && off.y <= allowed.y)) return std::nullopt;
    }
    return uv_step;
}

std::size_t Mesh::gpu_bytes() const {
    return positions.size() * sizeof(glm::vec3) + uvs.size() * sizeof(glm::vec2) +
           colours.size() * sizeof(glm::vec4) + indices.size() * sizeof(std::uint32_t);
}

}  // namespace engine
