// Fills the frame's ImGui draw list from the laid-out nodes, back to front: background, border ring, text.
#include "engine/ecs/ecs.hpp"
#include "systems.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace engine::ui::detail {

namespace {

// Turns the laid-out nodes into ImGui geometry, taking them in stack order so that later nodes
// cover earlier ones. For a rounded or bordered node, one outline of paired outer and inner points
// serves both purposes: the outer points form the background polygon, and neighbouring pairs form
// the quads of the border. Text follows last, placed inside border and padding from the line
// ranges that layout stored. The whole pass runs between one begin_frame and its end_frame, and
// reuses two point buffers from node to node.
ImU32 packed(const Colour& c) {
    auto channel = [](float v) {
        const float clamped = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative
        return static_cast<ImU32>(clamped * 255.0f + 0.5f);
    };
    return IM_COL32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// Tests the packed value, so an alpha that rounds to 0 counts as invisible too.
bool visible(ImU32 c) { return (c & IM_COL32_A_MASK) != 0; }

// The order doubles as the index into the colours and widths arrays in draw_node, so all three
// must change together.
enum Side { kLeft, kTop, kRight, kBottom };

// One point of the node's outline with its partner on the inner edge of the border; `side` colours the
// stretch from this point to the next.
struct RingPoint {
    ImVec2 outer;
    ImVec2 inner;
    Side side;
};

struct Corner {
    float rx = 0.0f;
    float ry = 0.0f;
};

// A missing y radius follows x. Each radius is limited to half the node so that opposite arcs
// cannot overlap: a radius of 30 at scale 2 on a node 100 by 40 asks for 60 and gets 50 by 20.
Corner corner(const CornerRadius& r, float scale, float w, float h) {
    auto clean = [scale](float v) { return std::isfinite(v) && v > 0.0f ? v * scale : 0.0f; };
    const float rx = clean(r.x);
    const float ry = r.y ? clean(*r.y) : rx;
    return {std::min(rx, w / 2.0f), std::min(ry, h / 2.0f)};
}

// The outline clockwise from the top-left corner. Each rounded corner is an elliptic arc whose first half
// belongs to the side before it and second half to the side after; the inner edge follows CSS: radii shrink
// by the border widths, around the same centres.
void build_ring(const ComputedNode& n, const Corner (&corners)[4], std::vector<RingPoint>& out) {
    out.clear();
    const float x0 = n.x;
    const float y0 = n.y;
    const float x1 = n.x + n.width;
    const float y1 = n.y + n.height;
    const UiRect& b = n.border;
    struct Spec {
        float cx, cy;  // the outer corner point
        float sx, sy;  // direction from the corner into the node
        float bx, by;  // border widths meeting there
        float start;   // arc start angle
        Side before, after;
    };
    constexpr float kPi = std::numbers::pi_v<float>;
    // Clockwise from the top left, the same order as the corners array. With y pointing down,
    // growing angles turn clockwise: pi points left, 1.5 pi up, 0 right and 0.5 pi down.
    const Spec specs[4] = {
        {x0, y0, 1.0f, 1.0f, b.left, b.top, kPi, kLeft, kTop},
        {x1, y0, -1.0f, 1.0f, b.right, b.top, 1.5f * kPi, kTop, kRight},
        {x1, y1, -1.0f, -1.0f, b.right, b.bottom, 0.0f, kRight, kBottom},
        {x0, y1, 1.0f, -1.0f, b.left, b.bottom, 0.5f * kPi, kBottom, kLeft},
    };
    for (int k = 0; k < 4; ++k) {
        const Spec& s = specs[k];
        const Corner c = corners[k];
        // A radius of 10 with a border of 4 leaves an inner radius of 6 around the same centre. A
        // border of 12 leaves 0, which makes the inner corner sharp, at the point where the two
        // border edges meet.
        const float irx = std::max(c.rx - s.bx, 0.0f);
        const float iry = std::max(c.ry - s.by, 0.0f);
        const ImVec2 outer_centre(s.cx + s.sx * c.rx, s.cy + s.sy * c.ry);
        const ImVec2 inner_centre(s.cx + s.sx * (s.bx + irx), s.cy + s.sy * (s.by + iry));
        const float r = std::max(c.rx, c.ry);
        // The count is even, so the arc has a middle point where the side changes. A radius of 10
        // gives 3 per half, so 6 steps and 7 points; a sharp corner gives a single point.
        const int steps = r <= 0.0f ? 0 : 2 * std::clamp(static_cast<int>(std::ceil(r / 4.0f)), 1, 8);
        for (int j = 0; j <= steps; ++j) {
            const float a =
                steps == 0 ? 0.0f : s.start + 0.5f * kPi * static_cast<float>(j) / static_cast<float>(steps);
            const float ca = steps == 0 ? -s.sx : std::cos(a);
            const float sa = steps == 0 ? -s.sy : std::sin(a);
            // The last point of a corner belongs to the side after it, so the straight stretch to
            // the next corner gets that side's colour. With 0 steps the only point does the same.
            const Side side = j < steps / 2 ? s.before : s.after;
            out.push_back({ImVec2(outer_centre.x + c.rx * ca, outer_centre.y + c.ry * sa),
                           ImVec2(inner_centre.x + irx * ca, inner_centre.y + iry * sa), side});
        }
    }
}

void draw_node(ImDrawList& list, const UiContext& context, const ComputedNode& n, const BackgroundColour* bg,
               const BorderColour* bc, const BorderRadius* br, const UiText* text, const TextLayout* layout,
               float scale, std::vector<RingPoint>& ring, std::vector<ImVec2>& fill) {
    // Written as negated comparisons so that NaN sizes are rejected too.
    if (!(n.width > 0.0f) || !(n.height > 0.0f)) return;
    Corner corners[4];
    bool rounded = false;
    if (br != nullptr) {
        const CornerRadius* radii[4] = {&br->top_left, &br->top_right, &br->bottom_right, &br->bottom_left};
        for (int k = 0; k < 4; ++k) {
            corners[k] = corner(*radii[k], scale, n.width, n.height);
            rounded = rounded || corners[k].rx > 0.0f || corners[k].ry > 0.0f;
        }
    }
    const bool bordered = bc != nullptr && (n.border.left > 0.0f || n.border.right > 0.0f ||
                                            n.border.top > 0.0f || n.border.bottom > 0.0f);
    // The buffer may still hold the previous node's outline, so it must be read only under the
    // conditions that rebuild it here.
    if (rounded || bordered) build_ring(n, corners, ring);

    if (bg != nullptr && visible(packed(bg->colour))) {
        if (!rounded) {
            list.AddRectFilled(ImVec2(n.x, n.y), ImVec2(n.x + n.width, n.y + n.height), packed(bg->colour));
        } else {
            fill.clear();
            // Where two radii together fill a side, one arc ends where the next begins. Dropping
            // such near-equal points avoids polygon edges of no length.
            for (const RingPoint& p : ring)
                if (fill.empty() ||
                    std::fabs(fill.back().x - p.outer.x) + std::fabs(fill.back().y - p.outer.y) > 0.01f)
                    fill.push_back(p.outer);
            // ImGui wants a convex outline in clockwise order, which the ring provides.
            list.AddConvexPolyFilled(fill.data(), static_cast<int>(fill.size()), packed(bg->colour));
        }
    }

    if (bordered) {
        const ImU32 colours[4] = {packed(bc->left), packed(bc->top), packed(bc->right), packed(bc->bottom)};
        const float widths[4] = {n.border.left, n.border.top, n.border.right, n.border.bottom};
        // Solid shapes share the font texture, so they sample its white texel to keep their plain
        // colour.
        const ImVec2 uv = context.white_pixel_uv();
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const RingPoint& a = ring[k];
            // The modulo joins the last point to the first and closes the ring along the left
            // side.
            const RingPoint& b = ring[(k + 1) % ring.size()];
            if (!visible(colours[a.side]) || !(widths[a.side] > 0.0f)) continue;
            // Reserves two triangles, 6 indices on 4 vertices; PrimQuadUV writes into that space
            // without growing the buffers.
            list.PrimReserve(6, 4);
            list.PrimQuadUV(a.outer, b.outer, b.inner, a.inner, uv, uv, uv, uv, colours[a.side]);
        }
    }

    if (text != nullptr && layout != nullptr && layout->font_size > 0.0f && visible(packed(text->colour))) {
        const ImFont& font = context.font_for(layout->font_size);
        const float left = n.x + n.border.left + n.padding.left;
        float top = n.y + n.border.top + n.padding.top;
        const char* base = layout->shown.data();
        for (const TextLine& line : layout->lines) {
            // Line offsets are bytes into shown. An empty or out-of-range line draws nothing but
            // still moves top down, so the lines below it keep their place.
            if (line.end > line.begin && line.end <= layout->shown.size())
                list.AddText(&font, layout->font_size, ImVec2(left + line.x, top), packed(text->colour),
                             base + line.begin, base + line.end);
            top += layout->line_height;
        }
    }
}

}  // namespace

void prepare_ui_draw(Res<UiViewport> viewport, MainThreadResMut<UiContext> context, Res<UiStack> stack,
                     DrawnNodes nodes) {
    UiContext& ui = context.unmarked();
    const float scale = viewport->scale();
    ImDrawList& list = ui.begin_frame(viewport->width, viewport->height);
    std::vector<RingPoint> ring;
    std::vector<ImVec2> fill;
    for (Entity e : stack->entities) {
        const auto row = nodes.get(e);
        // The stack holds plain entities, so one that the query does not match is passed over.
        if (!row) continue;
        const auto& [node, bg, bc, br, text, layout] = *row;
        draw_node(list, ui, node, bg, bc, br, text, layout, scale, ring, fill);
    }
    (void)ui.end_frame();
}

}  // namespace engine::ui::detail
