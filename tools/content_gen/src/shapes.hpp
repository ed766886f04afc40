// Vector shape helpers for authoring content: outlines as point loops, their filled triangulations and
// the outline bands the packages carry, all in metres with y up.
#pragma once

#include <cstdint>
#include <vector>

namespace content_gen {

struct V2 {
    double x = 0.0;
    double y = 0.0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }

using Poly = std::vector<V2>;

struct Mesh {
    std::vector<V2> vertices;
    std::vector<std::uint32_t> indices;
    void append(const Mesh& other);
};

// One run of an outline: a closed loop or an open chain of centre-line points.
struct Outline {
    Poly points;
    bool closed = true;
};

// What a component draws: a fill (possibly empty) and the outline runs around or along it.
struct Shape {
    Mesh fill;
    std::vector<Outline> outlines;
};
Shape operator+(Shape a, const Shape& b);

// --- outlines -------------------------------------------------------------------------------------
// Counter-clockwise ellipse of n points starting at angle `start` (radians).
Poly ellipse(double rx, double ry, int n, V2 centre = {}, double start = 0.0);
// Points of an elliptic arc from angle a0 to a1, both ends included.
Poly arc(V2 centre, double rx, double ry, double a0, double a1, int n);
// A convex or concave polygon whose corners are rounded by `radius`, `segments` points per corner.
Poly rounded(const Poly& corners, double radius, int segments = 3);
Poly rounded_rect(double w, double h, double radius, V2 centre = {});
// Quadratic Bézier from a through control c to b, n + 1 points.
Poly bezier(V2 a, V2 c, V2 b, int n);
Poly joined(const Poly& a, const Poly& b);  // a then b, dropping a repeated joint point
Poly moved(Poly p, V2 by);
Poly scaled(Poly p, double sx, double sy);
Poly rotated(Poly p, double radians);
Poly mirrored_x(Poly p);  // mirrored across x = 0, order reversed so the winding stays counter-clockwise
double signed_area(const Poly& p);

// --- triangulation --------------------------------------------------------------------------------
// Ear clipping of a simple polygon; every vertex is used and the boundary is the polygon itself.
Mesh triangulate(Poly p);
// A centre vertex joined to every edge: the form eye regions take (one loop, no holes).
Mesh fan(const Poly& p);
// The band between an outer loop and an inner loop of equal point counts (a ring).
Mesh band_between(const Poly& outer, const Poly& inner);

// --- shapes ---------------------------------------------------------------------------------------
Shape solid(const Poly& p);                      // filled and outlined
Shape solid_fan(const Poly& p);                  // filled from its centre, outlined
Shape line(const Poly& p, bool closed = false);  // outline only
Shape ring(double rx, double ry, double thickness, int n, V2 centre = {});

// The outline band of width `w` around the centre lines, as quads [q0, q1, q2, q2, q1, q5] with two
// vertices per centre-line point (mitred joins), runs in order.
Mesh stroke_band(const std::vector<Outline>& outlines, double w);

}  // namespace content_gen
