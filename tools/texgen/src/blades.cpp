// Grass and understory: one blade per rank, drawn from the highest rank to the lowest so that the blades
// that show first (at the lowest density) lie on top of those that are still hidden.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "blades.hpp"
#include "noise.hpp"
#include "surfaces.hpp"

namespace texgen {
namespace {

struct BladeStyle {
    std::uint32_t count;
    float length;      // texels
    float root_width;  // texels
    float tilt;        // largest angle away from upright, radians
    float bend;        // largest sideways curl at the tip, texels
    std::array<float, 3> dark, light;
    std::array<float, 3> mean;  // of the fully covered texels
    std::uint64_t seed;
};

constexpr int kSegments = 10;
// The tip narrows to nothing; this share of the width is where coverage starts to fade out, so the last
// visible texels lie a little short of the geometric tip.
constexpr float kTipFade = 0.55f;

struct Drawn {
    Blade blade;
    std::array<float, 2> points[kSegments + 1];
    std::array<float, 3> colour;
};

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

std::vector<Drawn> place_blades(const BladeStyle& style) {
    Prng prng(style.seed);
    std::vector<Drawn> out(style.count);
    const float side = static_cast<float>(kGroundSide);
    for (std::uint32_t i = 0; i < style.count; ++i) {
        Drawn& d = out[i];
        // One rank per blade, spread evenly over 0 … 1 and independent of where the blade stands.
        d.blade.rank = (static_cast<float>(i) + prng.unit()) / static_cast<float>(style.count);
        d.blade.root_x = prng.unit() * side;
        d.blade.root_y = prng.unit() * side;
        d.blade.length = style.length * prng.range(0.8f, 1.2f);
        const float angle = prng.range(-style.tilt, style.tilt);
        const float curl = prng.range(-style.bend, style.bend);
        // Upright is toward the top of the picture (decreasing rows).
        const float dx = std::sin(angle), dy = -std::cos(angle);
        for (int k = 0; k <= kSegments; ++k) {
            const float s = static_cast<float>(k) / kSegments;
            d.points[k] = {d.blade.root_x + dx * d.blade.length * s + (-dy) * curl * s * s,
                           d.blade.root_y + dy * d.blade.length * s + dx * curl * s * s};
        }
        const float shade = prng.unit();
        for (std::size_t c = 0; c < 3; ++c)
            d.colour[c] = style.dark[c] + (style.light[c] - style.dark[c]) * shade;
    }
    std::sort(out.begin(), out.end(),
              [](const Drawn& a, const Drawn& b) { return a.blade.rank > b.blade.rank; });
    return out;
}

// Accumulated coverage of one texel: premultiplied colour, rank and height, and the coverage itself.
struct Texel {
    float r = 0, g = 0, b = 0, rank = 0, t = 0, a = 0;
};

void draw_blade(const Drawn& d, const BladeStyle& style, std::vector<Texel>& texels) {
    const auto n = static_cast<std::int64_t>(kGroundSide);
    float min_x = d.points[0][0], max_x = min_x, min_y = d.points[0][1], max_y = min_y;
    for (const auto& p : d.points) {
        min_x = std::min(min_x, p[0]);
        max_x = std::max(max_x, p[0]);
        min_y = std::min(min_y, p[1]);
        max_y = std::max(max_y, p[1]);
    }
    const float pad = style.root_width * 0.5f + 1.0f;
    const auto x0 = static_cast<std::int64_t>(std::floor(min_x - pad));
    const auto x1 = static_cast<std::int64_t>(std::ceil(max_x + pad));
    const auto y0 = static_cast<std::int64_t>(std::floor(min_y - pad));
    const auto y1 = static_cast<std::int64_t>(std::ceil(max_y + pad));
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            const float qx = static_cast<float>(x) + 0.5f, qy = static_cast<float>(y) + 0.5f;
            // Nearest point of the centre line: its distance and how far along the blade it lies.
            float best = INFINITY, along = 0.0f;
            for (int k = 0; k < kSegments; ++k) {
                const float ax = d.points[k][0], ay = d.points[k][1];
                const float ex = d.points[k + 1][0] - ax, ey = d.points[k + 1][1] - ay;
                const float len2 = ex * ex + ey * ey;
                const float u = std::clamp(((qx - ax) * ex + (qy - ay) * ey) / len2, 0.0f, 1.0f);
                const float px = ax + ex * u - qx, py = ay + ey * u - qy;
                const float dist2 = px * px + py * py;
                if (dist2 < best) {
                    best = dist2;
                    along = (static_cast<float>(k) + u) / kSegments;
                }
            }
            const float half = 0.5f * style.root_width * std::pow(1.0f - along, 0.7f);
            const float edge = std::clamp(half - std::sqrt(best) + 0.5f, 0.0f, 1.0f);
            const float a = edge * std::clamp(half / (kTipFade * style.root_width * 0.5f), 0.0f, 1.0f);
            if (a <= 0.0f) continue;
            // Roots in shadow, tips in the light, and a lighter rib down the middle.
            const float light = (0.72f + 0.5f * along) * (1.0f + 0.08f * edge);
            Texel& t = texels[static_cast<std::size_t>(((y % n + n) % n) * n + (x % n + n) % n)];
            const float keep = 1.0f - a;
            t.r = a * d.colour[0] * light + keep * t.r;
            t.g = a * d.colour[1] * light + keep * t.g;
            t.b = a * d.colour[2] * light + keep * t.b;
            t.rank = a * d.blade.rank + keep * t.rank;
            t.t = a * along + keep * t.t;
            t.a = a + keep * t.a;
        }
    }
}

// Texels without coverage take the colour of the nearest covered texel (breadth first, wrapping), so
// that averaging the straight colour into smaller mip levels does not darken the blades' edges.
void fill_uncovered(Raster& colour) {
    const std::uint32_t n = colour.width;
    const std::size_t count = std::size_t{n} * n;
    std::vector<bool> done(count, false);
    std::deque<std::uint32_t> queue;
    for (std::uint32_t i = 0; i < count; ++i)
        if (colour.texels[std::size_t{i} * 4 + 3] > 0) {
            done[i] = true;
            queue.push_back(i);
        }
    while (!queue.empty()) {
        const std::uint32_t i = queue.front();
        queue.pop_front();
        const std::uint32_t x = i % n, y = i / n;
        const std::uint32_t next[4] = {y * n + (x + 1) % n, y * n + (x + n - 1) % n, ((y + 1) % n) * n + x,
                                       ((y + n - 1) % n) * n + x};
        for (const std::uint32_t j : next) {
            if (done[j]) continue;
            done[j] = true;
            for (std::size_t c = 0; c < 3; ++c)
                colour.texels[std::size_t{j} * 4 + c] = colour.texels[std::size_t{i} * 4 + c];
            queue.push_back(j);
        }
    }
}

BladeTextures draw_family(const BladeStyle& style) {
    const std::uint32_t n = kGroundSide;
    std::vector<Texel> texels(std::size_t{n} * n);
    const std::vector<Drawn> drawn = place_blades(style);
    for (const Drawn& d : drawn) draw_blade(d, style, texels);

    BladeTextures out{Raster(n, n, 4), Raster(n, n, 4), {}};
    // The mean of the fully covered texels is set to the style's, then the colours are rounded.
    std::array<double, 3> sum{};
    std::size_t full = 0;
    for (const Texel& t : texels) {
        if (to_byte(t.a * 255.0f) != 255) continue;
        sum[0] += t.r / t.a;
        sum[1] += t.g / t.a;
        sum[2] += t.b / t.a;
        ++full;
    }
    std::array<float, 3> shift{};
    for (std::size_t c = 0; c < 3; ++c)
        shift[c] = full == 0 ? 0.0f : style.mean[c] - static_cast<float>(sum[c] / static_cast<double>(full));
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const Texel& t = texels[i];
        const std::uint8_t a = to_byte(t.a * 255.0f);
        std::uint8_t* c = &out.colour.texels[i * 4];
        std::uint8_t* d = &out.data.texels[i * 4];
        c[3] = d[3] = a;
        if (a == 0) continue;
        c[0] = to_byte(t.r / t.a + shift[0]);
        c[1] = to_byte(t.g / t.a + shift[1]);
        c[2] = to_byte(t.b / t.a + shift[2]);
        d[0] = to_byte(t.rank * 255.0f);
        d[1] = to_byte(t.t * 255.0f);
    }
    fill_uncovered(out.colour);
    out.blades.reserve(drawn.size());
    for (const Drawn& d : drawn) out.blades.push_back(d.blade);
    return out;
}

}  // namespace

BladeTextures grass() {
    // Blades about 0.18 of a tile tall.
    return draw_family(
        BladeStyle{26000, 29.0f, 2.8f, 0.35f, 4.0f, {36, 84, 46}, {72, 136, 80}, {54, 110, 63}, 0x67a55ull});
}

BladeTextures understory() {
    // Taller, wider and darker blades about 0.375 of a tile tall.
    return draw_family(
        BladeStyle{5200, 60.0f, 6.5f, 0.3f, 9.0f, {22, 62, 40}, {50, 104, 68}, {36, 83, 54}, 0x0de257ull});
}

std::vector<NamedTexture> all_textures() {
    std::vector<NamedTexture> out;
    out.push_back({"white_paper.png", paper()});
    out.push_back({"ground_dirt.png", dirt()});
    out.push_back({"ground_wash.png", wash()});
    BladeTextures g = grass();
    out.push_back({"ground_grass.png", std::move(g.colour)});
    out.push_back({"ground_grass_data.png", std::move(g.data)});
    BladeTextures u = understory();
    out.push_back({"ground_understory.png", std::move(u.colour)});
    out.push_back({"ground_understory_data.png", std::move(u.data)});
    return out;
}

}  // namespace texgen
