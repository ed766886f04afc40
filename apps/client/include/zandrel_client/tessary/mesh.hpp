// The one place where the client turns point lists into meshes: positions and paper texture
// coordinates (u = x·32/209, v = y·32/209, anchored at each mesh's own origin), indices as given.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/mesh.hpp"
#include "zandrel_client/eyes/pupil.hpp"

namespace zandrel_client::tessary {

// The f32 nearest 32/209: the paper repeats every 6.53125 m.
inline constexpr float kPaperUvPerMeter = 0.15311004f;

// Indices are copied unchecked; the renderer refuses a list that leaves its vertices.
engine::Mesh mesh_from_parts_3d(std::span<const glm::vec3> positions, std::span<const std::uint32_t> indices);
engine::Mesh mesh_from_parts(std::span<const std::array<float, 2>> points,
                             std::span<const std::uint32_t> indices);
// Content vertices are vectors; the same mesh as the pair form.
engine::Mesh mesh_from_parts(std::span<const glm::vec2> points, std::span<const std::uint32_t> indices);
engine::Mesh flat_world_mesh(std::span<const glm::vec2> points, std::span<const std::uint32_t> indices);
engine::Mesh pupil_mesh(const eyes::PupilGeometry& geometry);

}  // namespace zandrel_client::tessary
