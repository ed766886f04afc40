// The standard figure: feet, robe, round head, two eyes and the regions the simulation reads.
#include "figures.hpp"

#include <cmath>
#include <numbers>

namespace content_gen::figure {

namespace {
// Supplies the outlines and body parts from which the character drawings are put together. The
// outline functions return closed shapes around or from their own origin, and the part functions
// add them to an asset under fixed names. Head and eyes hang on the body through their parents,
// while feet and hands are placed straight in the asset's frame, so moving the body leaves those
// two behind.
constexpr double kPi = std::numbers::pi;
}

Poly robe(double bottom, double top, double height, double round) {
    const double h = height * 0.5;
    return rounded({{-bottom, -h}, {bottom, -h}, {top, h}, {-top, h}}, round, 4);
}

Poly cone_hat(double brim, double crown, double height, double lean) {
    const Poly left_side =
        bezier({-crown, 0.03}, {-crown * 0.4 + lean * 0.3, height * 0.6}, {lean, height}, 6);
    const Poly right_side =
        bezier({lean, height}, {crown * 0.5 + lean * 0.5, height * 0.5}, {crown, 0.03}, 6);
    Poly out = {{-brim, -0.015}, {brim, -0.015}, {brim * 0.95, 0.035}};
    // The right side was built from the tip down, so it is reversed to climb from the brim; the
    // left side, built upwards, is reversed to come down again.
    out = joined(out, Poly(right_side.rbegin(), right_side.rend()));
    out = joined(out, Poly(left_side.rbegin(), left_side.rend()));
    out = joined(out, {{-brim * 0.95, 0.035}});
    return out;
}

Poly cap(double r, double from_angle) { return arc({}, r, r, -from_angle, kPi + from_angle, 14); }

Poly star(double r_out, double r_in, int points) {
    Poly p;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? r_out : r_in;
        // Starts straight up and steps by half the angle between tips, so even points are tips and
        // odd ones notches. Five tips give ten points 36 degrees apart.
        const double t = kPi * 0.5 + kPi * i / points;
        p.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return p;
}

Poly leaf(double length, double width, double bend) {
    const Poly top = bezier({0.0, 0.0}, {length * 0.45, width + bend}, {length, bend}, 8);
    const Poly bottom = bezier({length, bend}, {length * 0.55, -width + bend}, {0.0, 0.0}, 8);
    Poly p = joined(bottom, top);
    // The outline starts and ends at the leaf's tip, so the repeated point is dropped.
    p.pop_back();
    return p;
}

Poly horn(V2 base_a, V2 base_b, V2 bend, V2 tip) {
    // Pulls the inner edge's control point a fifth of the way to the middle of the base, so the
    // two edges differ in curve and meet only at the tip.
    const V2 inner = bend * 0.8 + ((base_a + base_b) * 0.5) * 0.2;
    Poly p = bezier(base_a, bend, tip, 8);
    return joined(p, bezier(tip, inner, base_b, 8));
}

Component& body(Asset& a, const Poly& outline, int z) { return a.add("body", z, solid(outline), kBodyAt); }

Component& head(Asset& a, double r, int z, V2 on_body) {
    return a.add("head", z, solid(ellipse(r, r * 0.95, 24)), on_body, "body");
}

Component& feet(Asset& a, int z, double spread, double size) {
    const Shape both = solid(ellipse(size, size * 0.55, 12, {-spread, 0.0})) +
                       solid(ellipse(size, size * 0.55, 12, {spread, 0.0}));
    return a.add("feet", z, both, {0.0, 0.045});
}

Component& hands(Asset& a, int z, double spread, double height, double size) {
    const Shape both = solid(ellipse(size, size * 0.9, 12, {-spread, 0.0})) +
                       solid(ellipse(size, size * 0.9, 12, {spread, 0.0}));
    return a.add("hands", z, both, {0.0, height});
}

void eyes(Asset& a, int z, double rx, double ry, double spread, double height, double look) {
    a.eye("eye_left", z, rx, ry, {-spread + look, height}, "head");
    a.eye("eye_right", z, rx, ry, {spread + look, height}, "head");
}

void regions(Asset& a, std::initializer_list<const char*> hurt, const char* footprint_on) {
    // Each name must be that of a component of this asset.
    for (const char* name : hurt) a.hurt(name);
    a.collision(footprint_on, ellipse(0.35, 0.2, 16, {0.0, 0.06}));
}

}  // namespace content_gen::figure
