// Colours as the renderer keeps them: linear RGBA floats. Constants written in sRGB are converted once.
#pragma once

#include <cmath>

namespace engine {

inline float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float linear_to_srgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

struct Colour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;  // linear

    static Colour linear(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
    static Colour srgb(float r, float g, float b, float a = 1.0f) {
        return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a};
    }
    static Colour white() { return {}; }
    static Colour black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The clear colour of cameras that do not set their own, a resource.
struct ClearColour {
    Colour colour = Colour::black();
};

}  // namespace engine
