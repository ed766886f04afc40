// CPU meshes: triangle lists with positions, optional first texture coordinates and vertex colours, and
// 32-bit indices. The CPU copy stays after upload, so the store's meshes can be read and edited.
#pragma once

#include "engine/core/result.hpp"

#include <glm/mat2x2.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// An axis-aligned box in the mesh's local space.
struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    friend bool operator==(const Aabb&, const Aabb&) = default;
};

struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;  // empty, or one per position
    std::vector<glm::vec4>
        colours;  // empty, or one per position; raw floats handed to the shader as they are
    std::vector<std::uint32_t> indices;

    std::size_t vertex_count() const { return positions.size(); }
    std::size_t triangle_count() const { return indices.size() / 3; }
    // Bounds of the positions; none for a mesh without vertices. Non-finite positions are skipped.
    std::optional<Aabb> bounds() const;
    // What an upload requires: whole triangles, indices within the vertices, attributes as long as the
    // positions. The error is one line naming the first fault.
    Result<void, std::string> validate() const;
    // Bytes of the vertex and index data as uploaded.
    std::size_t gpu_bytes() const;
    // The UVs' change per unit of local x and y (columns) when every UV is an affine function of its
    // vertex's x and y on one plane of z, so a draw's UV step per pixel is the same everywhere; none
    // otherwise, or without UVs or a triangle of some area.
    std::optional<glm::mat2> uv_per_local() const;
};

}  // namespace engine
