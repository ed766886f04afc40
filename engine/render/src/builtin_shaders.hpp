// GLSL sources built into the renderer: the mesh2d chunk every 2D shader imports, the colour material
// shader and the final copy to the window.
#pragma once

namespace engine::shaders {

// View block (binding 0), the per-draw model matrix and depth bias, the vertex attributes at locations
// 0 (position), 1 (uv, VERTEX_UVS) and 2 (colour, VERTEX_COLORS), and the two placement helpers.
inline constexpr const char* kMesh2d = R"(
layout(std140) uniform View {
    mat4 view_proj;
    vec4 camera_position;
};
uniform mat4 mesh_model;
uniform float mesh_depth_bias;
#ifdef VERTEX
layout(location = 0) in vec3 vertex_position;
#ifdef VERTEX_UVS
layout(location = 1) in vec2 vertex_uv;
#endif
#ifdef VERTEX_COLORS
layout(location = 2) in vec4 vertex_color;
#endif
#endif
vec4 mesh2d_world(vec3 local) { return mesh_model * vec4(local, 1.0); }
// Depth = (z − camera z + 1000) / 2000 for the default projection; larger z is nearer.
vec4 mesh2d_clip(vec4 world) { return view_proj * vec4(world.xy, world.z + mesh_depth_bias, world.w); }
)";

inline constexpr const char* kColour = R"(
#import mesh2d
#ifdef VERTEX
uniform mat3 material_uv_transform;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = mesh2d_clip(mesh2d_world(vertex_position));
#ifdef VERTEX_UVS
    v_uv = (material_uv_transform * vec3(vertex_uv, 1.0)).xy;
#else
    v_uv = vec2(0.0);
#endif
#ifdef VERTEX_COLORS
    v_color = vertex_color;
#else
    v_color = vec4(1.0);
#endif
}
#endif
#ifdef FRAGMENT
uniform vec4 material_colour;
uniform sampler2D material_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 out_colour;
void main() { out_colour = material_colour * texture(material_texture, v_uv) * v_color; }
#endif
)";

}  // namespace engine::shaders
