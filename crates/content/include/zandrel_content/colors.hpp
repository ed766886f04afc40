// Flat colours derived from names: the same name gets the same light colour on every machine, and the
// components of one object step through a fixed pattern of lighter and darker shades of it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zandrel_content::colors {

// Red, green, blue, 0 to 255 each, in the order the drawing code reads them.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Each channel lies in lo..hi (lo not above hi), spread by the name's 32-bit FNV-1a hash.
Rgb hashed_rgb(std::string_view name, std::uint8_t lo, std::uint8_t hi);

// Pastel colour of a named object; "tree" is the one fixed, dark green exception.
Rgb object_rgb(std::string_view name);

// Colour of the index-th component of a named object: the object colour shaded by a seven-step pattern.
Rgb component_rgb(std::string_view name, std::uint64_t index);

// Lightens towards white (factor ≥ 0) or darkens towards black, in strict f32 arithmetic.
Rgb shade(Rgb colour, float factor);

}  // namespace zandrel_content::colors
