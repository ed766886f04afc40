// Shape helpers: outlines, ear-clipping and fan triangulation, and mitred outline bands.
#include "shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace content_gen {

namespace {

constexpr double kPi = std::numbers::pi;

double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
double length(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
V2 normalised(V2 a) {
    const double l = length(a);
    return l > 0.0 ? a * (1.0 / l) : V2{};
}
V2 left_normal(V2 d) { return {-d.y, d.x}; }

bool inside_triangle(V2 p, V2 a, V2 b, V2 c) {
    return cross(b - a, p - a) >= 0.0 && cross(c - b, p - b) >= 0.0 && cross(a - c, p - c) >= 0.0;
}

// Consecutive points closer than a micrometre would become degenerate edges.
Poly without_repeats(const Poly& p) {
    Poly out;
    for (const V2& q : p) {
        if (out.empty() || length(q - out.back()) > 1e-6) out.push_back(q);
    }
    while (out.size() > 1 && length(out.front() - out.back()) <= 1e-6) out.pop_back();
    return out;
}

}  // namespace

void Mesh::append(const Mesh& other) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

Shape operator+(Shape a, const Shape& b) {
    a.fill.append(b.fill);
    a.outlines.insert(a.outlines.end(), b.outlines.begin(), b.outlines.end());
    return a;
}

Poly ellipse(double rx, double ry, int n, V2 centre, double start) {
    Poly p;
    for (int i = 0; i < n; ++i) {
        const double a = start + 2.0 * kPi * i / n;
        p.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    return p;
}

Poly arc(V2 centre, double rx, double ry, double a0, double a1, int n) {
    Poly p;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        p.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    return p;
}

Poly rounded(const Poly& corners, double radius, int segments) {
    Poly out;
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const V2 prev = corners[(i + n - 1) % n];
        const V2 cur = corners[i];
        const V2 next = corners[(i + 1) % n];
        const V2 d0 = normalised(cur - prev);
        const V2 d1 = normalised(next - cur);
        // The corner is cut back along both edges by at most a third of the shorter edge.
        const double cut = std::min({radius, length(cur - prev) / 3.0, length(next - cur) / 3.0});
        const V2 a = cur - d0 * cut;
        const V2 b = cur + d1 * cut;
        for (int s = 0; s <= segments; ++s) {
            const double t = static_cast<double>(s) / segments;
            const double u = 1.0 - t;
            out.push_back(a * (u * u) + cur * (2.0 * u * t) + b * (t * t));
        }
    }
    return without_repeats(out);
}

Poly rounded_rect(double w, double h, double radius, V2 centre) {
    const double x = w * 0.5;
    const double y = h * 0.5;
    return moved(rounded({{-x, -y}, {x, -y}, {x, y}, {-x, y}}, radius, 4), centre);
}

Poly bezier(V2 a, V2 c, V2 b, int n) {
    Poly p;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double u = 1.0 - t;
        p.push_back(a * (u * u) + c * (2.0 * u * t) + b * (t * t));
    }
    return p;
}

Poly joined(const Poly& a, const Poly& b) {
    Poly out = a;
    for (const V2& q : b) {
        if (out.empty() || length(q - out.back()) > 1e-6) out.push_back(q);
    }
    return out;
}

Poly moved(Poly p, V2 by) {
    for (V2& q : p) q = q + by;
    return p;
}

Poly scaled(Poly p, double sx, double sy) {
    for (V2& q : p) q = {q.x * sx, q.y * sy};
    return p;
}

Poly rotated(Poly p, double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    for (V2& q : p) q = {c * q.x - s * q.y, s * q.x + c * q.y};
    return p;
}

Poly mirrored_x(Poly p) {
    for (V2& q : p) q.x = -q.x;
    std::reverse(p.begin(), p.end());
    return p;
}

double signed_area(const Poly& p) {
    double a = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) a += cross(p[i], p[(i + 1) % p.size()]);
    return a * 0.5;
}

Mesh triangulate(Poly p) {
    p = without_repeats(p);
    if (signed_area(p) < 0.0) std::reverse(p.begin(), p.end());
    Mesh m;
    m.vertices = p;
    std::vector<std::uint32_t> open(p.size());
    for (std::uint32_t i = 0; i < open.size(); ++i) open[i] = i;
    while (open.size() > 3) {
        const std::size_t n = open.size();
        std::size_t ear = n;
        double best_fallback = -1e300;
        std::size_t fallback = 0;
        for (std::size_t i = 0; i < n && ear == n; ++i) {
            const V2 a = p[open[(i + n - 1) % n]];
            const V2 b = p[open[i]];
            const V2 c = p[open[(i + 1) % n]];
            const double turn = cross(b - a, c - b);
            if (turn > best_fallback) {
                best_fallback = turn;
                fallback = i;
            }
            if (turn <= 1e-12) continue;
            bool blocked = false;
            for (std::size_t j = 0; j < n && !blocked; ++j) {
                if (j == i || j == (i + 1) % n || j == (i + n - 1) % n) continue;
                blocked = inside_triangle(p[open[j]], a, b, c);
            }
            if (!blocked) ear = i;
        }
        if (ear == n) ear = fallback;  // only for nearly degenerate input
        m.indices.insert(m.indices.end(), {open[(ear + n - 1) % n], open[ear], open[(ear + 1) % n]});
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(ear));
    }
    m.indices.insert(m.indices.end(), {open[0], open[1], open[2]});
    return m;
}

Mesh fan(const Poly& p) {
    Mesh m;
    V2 c{};
    for (const V2& q : p) c = c + q;
    c = c * (1.0 / static_cast<double>(p.size()));
    m.vertices.push_back(c);
    m.vertices.insert(m.vertices.end(), p.begin(), p.end());
    const auto n = static_cast<std::uint32_t>(p.size());
    for (std::uint32_t i = 0; i < n; ++i) m.indices.insert(m.indices.end(), {0, 1 + i, 1 + (i + 1) % n});
    return m;
}

Mesh band_between(const Poly& outer, const Poly& inner) {
    Mesh m;
    const auto n = static_cast<std::uint32_t>(outer.size());
    m.vertices = outer;
    m.vertices.insert(m.vertices.end(), inner.begin(), inner.end());
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = (i + 1) % n;
        m.indices.insert(m.indices.end(), {i, j, n + i, n + i, j, n + j});
    }
    return m;
}

Shape solid(const Poly& p) { return {triangulate(p), {{without_repeats(p), true}}}; }

Shape solid_fan(const Poly& p) { return {fan(p), {{p, true}}}; }

Shape line(const Poly& p, bool closed) { return {{}, {{without_repeats(p), closed}}}; }

Shape ring(double rx, double ry, double thickness, int n, V2 centre) {
    const Poly outer = ellipse(rx, ry, n, centre);
    const Poly inner = ellipse(rx - thickness, ry - thickness, n, centre);
    return {band_between(outer, inner), {{outer, true}, {inner, true}}};
}

Mesh stroke_band(const std::vector<Outline>& outlines, double w) {
    Mesh m;
    const double half = w * 0.5;
    for (const Outline& o : outlines) {
        const std::size_t n = o.points.size();
        if (n < 2) continue;
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        for (std::size_t i = 0; i < n; ++i) {
            const bool has_prev = o.closed || i > 0;
            const bool has_next = o.closed || i + 1 < n;
            const V2 p = o.points[i];
            const V2 d_in = has_prev ? normalised(p - o.points[(i + n - 1) % n]) : V2{};
            const V2 d_out = has_next ? normalised(o.points[(i + 1) % n] - p) : V2{};
            const V2 n_in = left_normal(d_in);
            const V2 n_out = left_normal(d_out);
            V2 miter = normalised(n_in + n_out);
            double scale = half;
            if (has_prev && has_next) {
                const double cosine = miter.x * n_out.x + miter.y * n_out.y;
                scale = half / std::max(cosine, 0.5);  // long spikes at sharp corners are cut back
            }
            if (length(miter) == 0.0) miter = has_next ? n_out : n_in;
            m.vertices.push_back(p + miter * scale);
            m.vertices.push_back(p - miter * scale);
        }
        const std::size_t quads = o.closed ? n : n - 1;
        for (std::size_t i = 0; i < quads; ++i) {
            const auto a = base + static_cast<std::uint32_t>(2 * i);
            const auto b = base + static_cast<std::uint32_t>(2 * ((i + 1) % n));
            m.indices.insert(m.indices.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    }
    return m;
}

}  // namespace content_gen
