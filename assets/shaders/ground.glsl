// The procedural ground: a green wash (optionally with dirt) under grass and understory blades that show
// where their density exceeds their rank, blown along the wind, with an optional tile grid on top.
#import mesh2d

layout(std140) uniform GroundLook {
    vec4 grid;    // opacity, line width in pixels, dirt share, 0
    vec4 wind;    // east, north, lean, sway
    vec4 motion;  // phase, radians per tile along the wind, period (for the CPU), 0
    vec4 tiles;   // metres per tile, tile corner x, y, 0
} look;

uniform sampler2D dirt_texture;
uniform sampler2D grass_texture;
uniform sampler2D data_texture;
uniform sampler2D wash_texture;
uniform sampler2D understory_texture;
uniform sampler2D understory_data_texture;

#ifdef VERTEX
out vec2 v_world;
#ifdef VERTEX_UVS
out vec2 v_uv;
#endif
#ifdef VERTEX_COLORS
out vec4 v_color;
#endif
void main() {
    vec4 world = mesh2d_world(vertex_position);
    gl_Position = mesh2d_clip(world);
    v_world = world.xy;
#ifdef VERTEX_UVS
    v_uv = vertex_uv;
#endif
#ifdef VERTEX_COLORS
    v_color = vertex_color;
#endif
}
#endif

#ifdef FRAGMENT
in vec2 v_world;
#ifdef VERTEX_UVS
in vec2 v_uv;
#endif
#ifdef VERTEX_COLORS
in vec4 v_color;
#endif
out vec4 out_colour;

const vec3 LIME = vec3(0.381, 0.708, 0.125);
const float KEEP_POWER = 1.3;
const float KEEP_SLACK = 1.06;
const float RANK_SOFTNESS = 0.06;
const float WASH_FROM = 0.4;
const vec3 GRID_COLOR = vec3(0.02, 0.05, 0.015);
const float GRID_VISIBLE_FROM_PIXELS = 6.0;
const float GRID_FULL_FROM_PIXELS = 16.0;
const float PERIOD_TILES = 5.0;
const float GRASS_HEIGHT = 0.18;
const float UNDERSTORY_HEIGHT = 0.375;
const int WIND_TRIES = 5;
const float WIND_TRY_STEP = 0.25;
const float WIND_TRY_REACH = 0.2;
const float WIND_REFINE_REACH = 0.12;
const float WIND_FADE_FROM_TEXELS = 3.0;
const float WIND_FADE_TO_TEXELS = 6.0;
const float TEXTURE_TEXELS = 800.0;

// Derivatives are taken once, outside every branch: inside one they are undefined, and the wind's shifted
// lookups must use the mip level of the unshifted place anyway.
vec2 uv_dx;
vec2 uv_dy;

vec4 sample_grad(sampler2D tex, vec2 at) { return textureGrad(tex, at, uv_dx, uv_dy); }

// The gust at this place: the same for every height of both layers, so each pixel works it out once.
float gust_at(vec2 place) {
    return 1.0 + look.wind.w * sin(look.motion.x - dot(place, look.wind.xy) * look.motion.y);
}

// How far the texel at height t (0 root … 1 tip) of a blade of this height is blown, in texture units.
vec2 blown_uv(float t, float gust, float height, float strength) {
    float tiles = height * t * t * look.wind.z * gust;
    return vec2(look.wind.x, -look.wind.y) * tiles * strength / PERIOD_TILES;
}

#if defined(GROUND_STILL) || defined(GROUND_STILL_BLURRED)
// Chosen for a draw where no pixel can have wind (no lean, or 6 texels per pixel or more everywhere): the
// texel at uv shows. From 2 texels per pixel on the rank decides nothing (`shown` is the kept share), so the
// blurred form leaves the data texture unread.
void blade_at(sampler2D colour_tex, sampler2D data_tex, vec2 uv, out vec4 colour, out vec4 data) {
    colour = sample_grad(colour_tex, uv);
#ifdef GROUND_STILL_BLURRED
    data = vec4(0.0);
#else
    data = sample_grad(data_tex, uv);
#endif
}
#else
// The blade texel that shows at this pixel. With the wind on (`searching`) it is the one the wind blew
// there: look back along the wind for a few heights and keep the one whose height fits, then look once more
// from the height the blade really has there. Without wind nothing moves and the texel at uv shows: every
// lookup then falls on uv and the result is taken from there, whatever the search found. One path serves
// both cases because a software rasteriser runs both sides of a branch for every pixel, so a separate plain
// path would add its lookups to the search's; draws that need no search at all take the forms above, chosen
// on the CPU.
void blade_search(sampler2D colour_tex, sampler2D data_tex, vec2 uv, float gust, float height, bool searching,
                  float strength, out vec4 colour, out vec4 data) {
    float best_weight = 0.0;
    float best_t = 0.0;
    vec2 best_source = uv;
    vec4 best_data = vec4(0.0);
    for (int i = 0; i < WIND_TRIES; ++i) {
        float tried = float(i) * WIND_TRY_STEP;
        vec2 source = searching ? uv - blown_uv(tried, gust, height, strength) : uv;
        vec4 texel = sample_grad(data_tex, source);
        float t = texel.g / max(texel.a, 0.001);
        float weight = texel.a * clamp(1.0 - abs(t - tried) / WIND_TRY_REACH, 0.0, 1.0);
        if (weight > best_weight) {
            best_weight = weight;
            best_t = t;
            best_source = source;
            best_data = texel;
        }
    }
    vec2 refined = searching ? uv - blown_uv(best_t, gust, height, strength) : uv;
    vec4 texel = sample_grad(data_tex, refined);
    float t = texel.g / max(texel.a, 0.001);
    bool fits = !searching || (texel.a > 0.0 && abs(t - best_t) < WIND_REFINE_REACH);
    bool found = !searching || best_weight > 0.0;
    data = found ? (fits ? texel : best_data) : vec4(0.0);
    colour = found ? sample_grad(colour_tex, fits ? refined : best_source) : vec4(0.0);
}
#endif

void main() {
#ifdef VERTEX_COLORS
    float d = clamp(v_color.r, 0.0, 1.0);
    float u = clamp(v_color.g, 0.0, 1.0);
#else
    float d = 1.0;
    float u = 0.0;
#endif
#ifdef VERTEX_UVS
    vec2 uv = v_uv;
#else
    vec2 uv = vec2(0.0);
#endif
    uv_dx = dFdx(uv);
    uv_dy = dFdy(uv);
    vec2 place = (v_world - look.tiles.yz) / look.tiles.x;
    vec2 place_width = fwidth(place);

    vec3 wash = sample_grad(wash_texture, uv).rgb;
    float texels = length(abs(uv_dx) + abs(uv_dy)) * TEXTURE_TEXELS;
    float blurred = clamp(texels - 1.0, 0.0, 1.0);
    float windy = 1.0 - smoothstep(WIND_FADE_FROM_TEXELS, WIND_FADE_TO_TEXELS, texels);
    bool wind_on = texels < WIND_FADE_TO_TEXELS && look.wind.z > 0.0;

#if !defined(GROUND_STILL) && !defined(GROUND_STILL_BLURRED)
    float gust = gust_at(place);
#endif
    vec4 grass = vec4(0.0);
    vec4 data = vec4(0.0);
    if (d > 0.0) {
#if defined(GROUND_STILL) || defined(GROUND_STILL_BLURRED)
        blade_at(grass_texture, data_texture, uv, grass, data);
#else
        blade_search(grass_texture, data_texture, uv, gust, GRASS_HEIGHT, wind_on, windy, grass, data);
#endif
    }
    float rank = data.r / max(data.a, 0.001);
    float keep = pow(d, KEEP_POWER) * KEEP_SLACK;
    float sharp = clamp((keep - rank) / RANK_SOFTNESS, 0.0, 1.0);
    // mix(…, 1) is exactly the kept share here: the GPU's mix may round it from `sharp`, which the forms that
    // leave the data unread cannot match.
    float kept = clamp(keep, 0.0, 1.0);
    float shown = blurred >= 1.0 ? kept : mix(sharp, kept, blurred);
    float blade = grass.a * shown;

    vec4 under = vec4(0.0);
    vec4 under_data = vec4(0.0);
    if (u > 0.0) {
#if defined(GROUND_STILL) || defined(GROUND_STILL_BLURRED)
        blade_at(understory_texture, understory_data_texture, uv, under, under_data);
#else
        blade_search(understory_texture, understory_data_texture, uv, gust, UNDERSTORY_HEIGHT, wind_on,
                     windy, under, under_data);
#endif
    }
    float under_rank = under_data.r / max(under_data.a, 0.001);
    float under_keep = u * KEEP_SLACK;
    float under_sharp = clamp((under_keep - under_rank) / RANK_SOFTNESS, 0.0, 1.0);
    float under_kept = clamp(under_keep, 0.0, 1.0);
    float under_shown = blurred >= 1.0 ? under_kept : mix(under_sharp, under_kept, blurred);
    float cover = under.a * under_shown;

    vec3 tone = mix(grass.rgb, LIME, 0.8 * (1.0 - d));
    float washed = smoothstep(WASH_FROM, 1.0, d);
    vec3 base = wash;
    // Defined by the material only when its dirt share is above 0, so a ground without dirt never samples it.
#ifdef GROUND_DIRT
    vec3 dirt = sample_grad(dirt_texture, uv).rgb;
    base = mix(wash, mix(dirt, wash, washed), look.grid.z);
#endif
    vec3 ground = mix(mix(base, tone, blade), under.rgb, cover);

    vec2 per_pixel = max(place_width, vec2(0.00001));
    vec2 to_edge = abs(fract(place + 0.5) - 0.5) / per_pixel;
    float line = clamp(look.grid.y * 0.5 + 0.5 - min(to_edge.x, to_edge.y), 0.0, 1.0);
    float tile_pixels = 1.0 / max(per_pixel.x, per_pixel.y);
    float g = line * smoothstep(GRID_VISIBLE_FROM_PIXELS, GRID_FULL_FROM_PIXELS, tile_pixels);

    out_colour = vec4(mix(ground, GRID_COLOR, look.grid.x * g), 1.0);
}
#endif
