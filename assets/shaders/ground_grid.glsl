// The Overworld's tile grid over the ground pass's image, drawn at the screen's own resolution so the lines
// stay crisp; tiles are one metre with their edges on whole world coordinates.
#import mesh2d

layout(std140) uniform GroundGrid {
    vec4 grid;  // opacity, line width in pixels, 0, 0
};

#ifdef VERTEX
out vec2 v_world;
void main() {
    vec4 world = mesh2d_world(vertex_position);
    gl_Position = mesh2d_clip(world);
    v_world = world.xy;
}
#endif

#ifdef FRAGMENT
in vec2 v_world;
out vec4 out_colour;

const vec3 GRID_COLOR = vec3(0.02, 0.05, 0.015);

void main() {
    vec2 place = v_world;
    vec2 per_pixel = max(fwidth(place), vec2(0.00001));
    vec2 to_edge = abs(fract(place + 0.5) - 0.5) / per_pixel;
    float line = clamp(grid.y * 0.5 + 0.5 - min(to_edge.x, to_edge.y), 0.0, 1.0);
    float tile_pixels = 1.0 / max(per_pixel.x, per_pixel.y);
    float alpha = grid.x * line * smoothstep(6.0, 16.0, tile_pixels);
    // Away from the lines nothing shows: blending nothing would keep the colour below as it is, after a read
    // and a write of every sample of the pixel, so such pixels are left alone.
    if (alpha == 0.0) discard;
    out_colour = vec4(GRID_COLOR, alpha);
}
#endif
