// A small CPU canvas for looking at content: antialiased triangles by supersampling, thin lines,
// block-letter labels, and PNG output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content_preview {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Px {
    float x = 0.0f;
    float y = 0.0f;  // pixels, y down
};

class Canvas {
  public:
    // `supersample` samples per pixel along each axis; the PNG is averaged down.
    Canvas(int width, int height, Rgba background, int supersample = 3);
    int width() const { return width_; }
    int height() const { return height_; }

    void triangle(Px a, Px b, Px c, Rgba colour);
    void line(Px a, Px b, float width, Rgba colour);
    void rect(Px tl, Px size, Rgba colour);
    // Label in stb's block font; `scale` multiplies its 7-pixel line height.
    void text(Px tl, std::string_view text, float scale, Rgba colour);
    bool write_png(const std::string& path) const;

  private:
    void blend(int sx, int sy, Rgba colour);
    int width_, height_, ss_;
    std::vector<float> samples_;  // r, g, b per sample
};

}  // namespace content_preview
