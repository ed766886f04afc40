// The preview canvas: edge-function triangle fill over supersamples, alpha blending, PNG through
// stb_image_write.
#include "raster.hpp"

#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace content_preview {

namespace {
// Twice the signed area of a, b, p; the sign tells on which side of the line a-b the point lies.
// For (0,0), (4,0), (0,2) it is 4 * 2 - 0 = 8, for an area of 4.
float edge(Px a, Px b, Px p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }
}  // namespace

Canvas::Canvas(int width, int height, Rgba background, int supersample)
    : width_(width), height_(height), ss_(supersample) {
    // Three floats per supersample, row by row; alpha is not stored, so the background counts as
    // opaque.
    samples_.resize(static_cast<std::size_t>(width * ss_) * static_cast<std::size_t>(height * ss_) * 3);
    for (std::size_t i = 0; i < samples_.size(); i += 3) {
        samples_[i] = background.r;
        samples_[i + 1] = background.g;
        samples_[i + 2] = background.b;
    }
}

// Takes supersample coordinates and does no bounds check; triangle() clamps its loops to the
// canvas first. Alpha 70 over 236 with colour 220 gives 236 * 0.725 + 220 * 0.275, about 231.6.
void Canvas::blend(int sx, int sy, Rgba c) {
    const std::size_t i = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width_ * ss_) + sx) * 3;
    const float a = c.a / 255.0f;
    samples_[i] = samples_[i] * (1.0f - a) + c.r * a;
    samples_[i + 1] = samples_[i + 1] * (1.0f - a) + c.g * a;
    samples_[i + 2] = samples_[i + 2] * (1.0f - a) + c.b * a;
}

void Canvas::triangle(Px a, Px b, Px c, Rgba colour) {
    const float s = static_cast<float>(ss_);
    a = {a.x * s, a.y * s};
    b = {b.x * s, b.y * s};
    c = {c.x * s, c.y * s};
    float area = edge(a, b, c);
    // A NaN area would pass the size comparison, so finiteness is tested separately; slivers
    // without area are dropped.
    if (!std::isfinite(area) || std::fabs(area) < 1e-9f) return;
    // Swapping two corners makes the area positive, so the inside test below works for either
    // winding.
    if (area < 0.0f) std::swap(b, c);
    const int w = width_ * ss_;
    const int h = height_ * ss_;
    // Clamped while still float: a far-away vertex would overflow the conversion to int.
    const auto on_canvas = [](float v, int last) {
        return static_cast<int>(std::clamp(v, 0.0f, float(last)));
    };
    const int x0 = on_canvas(std::floor(std::min({a.x, b.x, c.x})), w - 1);
    const int x1 = on_canvas(std::ceil(std::max({a.x, b.x, c.x})), w - 1);
    const int y0 = on_canvas(std::floor(std::min({a.y, b.y, c.y})), h - 1);
    const int y1 = on_canvas(std::ceil(std::max({a.y, b.y, c.y})), h - 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Px p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            // Samples are tested at their centres. Points exactly on an edge count as inside, so
            // triangles sharing an edge leave no gap.
            if (edge(a, b, p) >= 0.0f && edge(b, c, p) >= 0.0f && edge(c, a, p) >= 0.0f) blend(x, y, colour);
        }
    }
}

void Canvas::line(Px a, Px b, float width, Rgba colour) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Equal end points have no direction, and the normal below divides by the length.
    if (len <= 0.0f) return;
    // Half the width, at right angles to the line: from (0,0) to (10,0) with width 2, n is (0,1)
    // and the corners lie at y = 1 and y = -1.
    const Px n{-dy / len * width * 0.5f, dx / len * width * 0.5f};
    const Px p0{a.x + n.x, a.y + n.y}, p1{a.x - n.x, a.y - n.y}, p2{b.x + n.x, b.y + n.y},
        p3{b.x - n.x, b.y - n.y};
    triangle(p0, p1, p2, colour);
    triangle(p2, p1, p3, colour);
}

void Canvas::rect(Px tl, Px size, Rgba colour) {
    triangle(tl, {tl.x + size.x, tl.y}, {tl.x + size.x, tl.y + size.y}, colour);
    triangle(tl, {tl.x + size.x, tl.y + size.y}, {tl.x, tl.y + size.y}, colour);
}

void Canvas::text(Px tl, std::string_view text, float scale, Rgba colour) {
    std::string copy(text);
    // Static, so calls share it and must not overlap across threads. A quad takes 64 bytes, which
    // leaves room for at most 937.
    static char buffer[60000];
    const int quads = stb_easy_font_print(0.0f, 0.0f, copy.data(), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        const float* k = v + q * 16;  // four vertices of x, y, z and a packed colour
        const Px p0{tl.x + k[0] * scale, tl.y + k[1] * scale};
        // Floats 8 and 9 are x and y of the third vertex, the corner opposite the first.
        const Px p2{tl.x + k[8] * scale, tl.y + k[9] * scale};
        rect(p0, {p2.x - p0.x, p2.y - p0.y}, colour);
    }
}

bool Canvas::write_png(const std::string& path) const {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width_) * height_ * 3);
    const int sw = width_ * ss_;
    const float n = static_cast<float>(ss_ * ss_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                float sum = 0.0f;
                for (int j = 0; j < ss_; ++j) {
                    for (int i = 0; i < ss_; ++i) {
                        sum +=
                            samples_[(static_cast<std::size_t>(y * ss_ + j) * sw + (x * ss_ + i)) * 3 + ch];
                    }
                }
                // The mean of the pixel's ss_ * ss_ samples; adding 0.5 makes the truncating cast
                // round to nearest, so 231.6 becomes 232.
                pixels[(static_cast<std::size_t>(y) * width_ + x) * 3 + ch] =
                    static_cast<unsigned char>(std::clamp(sum / n + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    return stbi_write_png(path.c_str(), width_, height_, 3, pixels.data(), width_ * 3) != 0;
}

}  // namespace content_preview
