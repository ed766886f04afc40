// Terrain tiles: one metre square ground pieces (grass, river water, cobblestones) centred on their
// origin; the variants differ by a seeded scatter of details.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "figures.hpp"
#include "terrain.hpp"

namespace content_gen {

namespace {

constexpr double kPi = std::numbers::pi;

// A small fixed generator so that every run scatters the details the same way.
class Scatter {
  public:
    explicit Scatter(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    double next(double lo, double hi) {
        state_ = state_ * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<double>(state_ >> 8) / 16777216.0;
    }

  private:
    std::uint32_t state_;
};

Shape tile() { return solid(rounded_rect(1.0, 1.0, 0.02)); }

void grass(Asset& a, std::uint32_t seed, int tufts, bool flowers) {
    a.add("ground", 0, tile(), {}).stroke = 0.01;
    Scatter s(seed);
    Shape blades;
    for (int i = 0; i < tufts; ++i) {
        const V2 at{s.next(-0.38, 0.38), s.next(-0.38, 0.3)};
        // Three blades from a spread base, curving apart and leaning with the wind: blades meeting in
        // one point would read as an arrow head.
        const double lean = s.next(-0.015, 0.02);
        for (int b = 0; b < 3; ++b) {
            const double side = b - 1.0;
            const double h = (b == 1 ? 0.1 : 0.065) + s.next(0.0, 0.02);
            const V2 base = at + V2{0.018 * side, 0.0};
            const V2 tip = base + V2{0.035 * side + lean, h};
            blades = blades + line(bezier(base, base + V2{0.004 * side, h * 0.7}, tip, 5));
        }
    }
    a.add("blades", 1, blades, {}).stroke = 0.012;
    if (flowers) {
        Shape placed;
        for (int i = 0; i < 3; ++i) {
            const V2 at{s.next(-0.35, 0.35), s.next(-0.35, 0.35)};
            placed = placed + solid(moved(figure::star(0.045, 0.02, 5), at));
        }
        a.add("flowers", 2, placed, {}).stroke = 0.008;
    }
}

void river(Asset& a, std::uint32_t seed, int variant) {
    a.add("water", 0, tile(), {}).stroke = 0.01;
    Scatter s(seed);
    Shape waves;
    for (int i = 0; i < 3; ++i) {
        const double y = -0.3 + 0.3 * i + s.next(-0.05, 0.05);
        const double x = s.next(-0.25, 0.05);
        waves = waves + line(arc({x, y}, 0.08, 0.03, 0.0, kPi, 6)) +
                line(arc({x + 0.16, y}, 0.08, 0.03, kPi, 2 * kPi, 6));
    }
    a.add("waves", 1, waves, {}).stroke = 0.012;
    if (variant == 1) a.add("bank", 2, solid(rounded_rect(0.22, 1.0, 0.02, {-0.39, 0.0})), {}).stroke = 0.01;
    if (variant == 2) a.add("rock", 2, solid(scaled(ellipse(0.12, 0.1, 12), 1.2, 0.8)), {0.2, -0.2});
    if (variant == 3) {
        // A round leaf with a narrow slit and its veins; a wide notch would read as an open mouth.
        constexpr double kSlit = -2.0;
        Poly pad = arc({}, 0.15, 0.13, kSlit + 0.09, kSlit + 2.0 * kPi - 0.09, 24);
        pad.push_back({0.0, 0.0});
        a.add("lily_pad", 2, solid(pad), {-0.15, 0.18});
        Shape veins;
        for (const double t : {-0.9, 0.1, 1.1, 2.1, 3.1}) {
            veins = veins +
                    line({{0.0, 0.0}, {0.1 * std::cos(kSlit + t + kPi), 0.085 * std::sin(kSlit + t + kPi)}});
        }
        a.add("lily_veins", 3, veins, {}, "lily_pad").stroke = 0.008;
    }
}

void cobblestone(Asset& a) {
    a.add("ground", 0, tile(), {}).stroke = 0.01;
    Shape stones;
    int i = 0;
    for (const double y : {-0.3, 0.0, 0.3}) {
        for (const double x : {-0.3, 0.0, 0.3}) {
            const double shift = (i++ % 2 == 0) ? 0.03 : -0.03;
            stones = stones + solid(rounded_rect(0.24, 0.22, 0.07, {x + shift, y}));
        }
    }
    a.add("stones", 1, stones, {}).stroke = 0.012;
}

}  // namespace

std::map<std::string, Drawing> terrain_drawings() {
    return {
        {"cobblestone01", cobblestone},
        {"grass", [](Asset& a) { grass(a, 1, 6, false); }},
        {"grass01", [](Asset& a) { grass(a, 2, 4, true); }},
        {"grass02", [](Asset& a) { grass(a, 3, 9, false); }},
        {"grass03", [](Asset& a) { grass(a, 4, 3, true); }},
        {"grass04", [](Asset& a) { grass(a, 5, 12, false); }},
        {"river", [](Asset& a) { river(a, 6, 0); }},
        {"river01", [](Asset& a) { river(a, 7, 1); }},
        {"river02", [](Asset& a) { river(a, 8, 2); }},
        {"river03", [](Asset& a) { river(a, 9, 3); }},
    };
}

}  // namespace content_gen
