// Mesh bounds, the upload checks and the uploaded size.
#include "engine/render/mesh.hpp"

#include <fmt/format.h>

#include <glm/common.hpp>

#include <cmath>

namespace engine {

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

std::size_t Mesh::gpu_bytes() const {
    return positions.size() * sizeof(glm::vec3) + uvs.size() * sizeof(glm::vec2) +
           colours.size() * sizeof(glm::vec4) + indices.size() * sizeof(std::uint32_t);
}

}  // namespace engine
