// Projected objects: the vertex stage bends the mesh toward an offset by the distance from a pivot and
// replaces its depth by the object's layer plus the part's authored layer; the fragment stage tints.
#import mesh2d

layout(std140) uniform ProjectionDepth {
    vec4 color;
    vec2 deformation_offset;
    vec2 deformation_pivot;
    float deformation_extent;
    float authored_layer;
    float presentation_layer;
    float projection_depth_meters;
    float geometric_depth_scale;
    float geometric_depth_bias;
    float padding;
};
uniform sampler2D projection_texture;

#ifdef VERTEX
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec4 world = mesh2d_world(vertex_position);
    float reach = clamp(distance(world.xy, deformation_pivot) / max(deformation_extent, 0.0001), 0.0, 1.0);
    world.xy += deformation_offset * reach;
    // Geometric depth only counts as far as the material lets it: the authored layers stay in charge.
    float own_depth = world.z - presentation_layer;
    world.z = presentation_layer + authored_layer + own_depth * geometric_depth_scale + geometric_depth_bias;
    gl_Position = mesh2d_clip(world);
#ifdef VERTEX_UVS
    v_uv = vertex_uv;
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
in vec2 v_uv;
in vec4 v_color;
out vec4 out_colour;
void main() {
    vec4 c = color;
#ifdef VERTEX_COLORS
    c *= v_color;
#endif
#ifdef VERTEX_UVS
    c *= texture(projection_texture, v_uv);
#endif
    out_colour = c;
}
#endif
