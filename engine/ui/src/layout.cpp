// Layout of the UI tree: a small flexbox (row or column, start/centre/end, no grow or shrink) in physical
// pixels, with text measured and wrapped on the baked fonts, and the drawing order of all nodes.
#include "engine/ecs/ecs.hpp"
#include "systems.hpp"
#include "text.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace engine::ui::detail {

namespace {

// Deeper trees are not laid out: a guard for the recursion, far beyond any screen's nesting.
constexpr int kMaxDepth = 64;

// An optional length whose storage is always initialised: std::optional<float> trips g++ 12's
// maybe-uninitialized warning in optimised builds of this recursion.
class Length {
  public:
    Length() = default;
    // Implicit, like the float constructor, so functions can return std::nullopt or a plain
    // number.
    Length(std::nullopt_t) {}
    Length(float v) : known_(true), value_(v) {}
    // Explicit, so that a length cannot slip into arithmetic as 0 or 1.
    explicit operator bool() const { return known_; }
    // Does not check: an unknown length reads as 0, so callers test it first.
    float operator*() const { return value_; }
    float value_or(float fallback) const { return known_ ? value_ : fallback; }

  private:
    bool known_ = false;
    float value_ = 0.0f;
};

// Negative values pass through; callers that cannot use them clamp or test afterwards.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Pixels are scaled, but percentages are not, because the basis is already physical: at scale 1.5,
// 100 px gives 150, while 50 percent of 800 gives 400. A percentage of an open basis is unknown
// and so behaves like Auto.
Length resolve(Val v, Length basis, float scale) {
    if (!std::isfinite(v.value)) return std::nullopt;
    switch (v.kind) {
        case Val::Kind::Px:
            return v.value * scale;
        case Val::Kind::Percent:
            if (!basis) return std::nullopt;
            return *basis * v.value / 100.0f;
        case Val::Kind::Auto:
            break;
    }
    return std::nullopt;
}

// Negative and non-finite sides become 0, so borders and padding never make a box smaller than its
// content.
UiRect scaled(const UiRect& r, float scale) {
    auto side = [scale](float v) { return std::isfinite(v) && v > 0.0f ? v * scale : 0.0f; };
    return {side(r.left), side(r.right), side(r.top), side(r.bottom)};
}

// The free space is negative when children overflow. With -40, Center gives -20, so they stick out
// equally at both ends, and End gives -40, so they stick out at the start.
float along(Align a, float free) {
    switch (a) {
        case Align::Center:
            return free / 2.0f;
        case Align::End:
            return free;
        case Align::Start:
            break;
    }
    return 0.0f;
}

struct Size {
    float w = 0.0f;
    float h = 0.0f;
};

// Works out sizes from the leaves up and stores them in the scratch slots, with each position
// relative to the parent. It does not touch ComputedNode; settle does that once offsets can be
// summed from the root down. Text is the exception: its lines go straight into TextLayout. The
// object only borrows its references, so it must not outlive the layout_ui call that makes it.
class LayoutPass {
  public:
    LayoutPass(const NodeQuery& nodes, TextLayouts& texts, const UiContext& context, LayoutScratch& scratch,
               float scale)
        : nodes_(nodes), texts_(texts), context_(context), scratch_(scratch), scale_(scale) {}

    // Sizes the node and its subtree and places its children relative to it. cb_* is the parent's content box
    // (percent basis; empty when the parent's size is still open); avail_w bounds an open width.
    // parent_shown says whether the parent is drawn; a hidden node still takes its place in the layout.
    Size layout(Entity e, Length cb_w, Length cb_h, float avail_w, bool parent_shown, int depth) {
        const auto row = nodes_.get(e);
        // The slot is left without this run's stamp, so placing, settling and stacking all pass
        // over the node.
        if (!row || depth > kMaxDepth) return {};
        const auto& [entity, node, children, parent, z, text, visibility] = *row;
        (void)entity;
        (void)parent;
        (void)z;
        const bool shown =
            shown_under(parent_shown, visibility != nullptr ? *visibility : Visibility::Inherited);

        const UiRect border = scaled(node.border, scale_);
        const UiRect padding = scaled(node.padding, scale_);
        const float edge_x = border.left + border.right + padding.left + padding.right;
        const float edge_y = border.top + border.bottom + padding.top + padding.bottom;
        Length w = resolve(node.width, cb_w, scale_);
        Length h = resolve(node.height, cb_h, scale_);
        const Length max_w = resolve(node.max_width, cb_w, scale_);
        if (w && max_w) w = std::min(*w, *max_w);
        // Applied after the maximum, so border and padding win: a width of 200 with a maximum of
        // 100 and edges of 120 ends at 120.
        if (w) w = std::max(*w, edge_x);
        if (h) h = std::max(*h, edge_y);
        // Becomes the percent basis for children in flow. While this node's width is open, their
        // percentages resolve to unknown instead of depending on a size that depends on them.
        const Length inner_w = w ? Length(*w - edge_x) : std::nullopt;
        const Length inner_h = h ? Length(*h - edge_y) : std::nullopt;
        // The space offered to children and wrapped text. For an open width with 300 available, a
        // maximum of 200 and edges of 20, it is 180.
        const float budget_w =
            inner_w ? *inner_w : std::max(0.0f, std::min(avail_w, max_w.value_or(avail_w)) - edge_x);

        // Children in flow, then absolute ones once this node's size is known.
        const bool is_row = node.flex_direction == FlexDirection::Row;
        float main_sum = 0.0f;
        float cross_max = 0.0f;
        if (children) {
            for (Entity c : children->entities) {
                const auto child = nodes_.get(c);
                if (!child || std::get<1>(*child).position_type == PositionType::Absolute) continue;
                // Each child gets the full budget, whatever its siblings have taken, as nothing
                // shrinks here.
                const Size s = layout(c, inner_w, inner_h, budget_w, shown, depth + 1);
                main_sum += is_row ? s.w : s.h;
                cross_max = std::max(cross_max, is_row ? s.h : s.w);
            }
        }
        float content_w = is_row ? main_sum : cross_max;
        float content_h = is_row ? cross_max : main_sum;

        float font_size = 0.0f;
        const ImFont* font = nullptr;
        // One buffer serves the whole recursion. It is cleared only after the children in flow are
        // done, and must be used up by write_text before the absolute children are laid out,
        // because their layout clears it again.
        scratch_.lines.clear();
        if (text) {
            font_size = finite_or_zero(text->font_size) * scale_;
            if (font_size > 0.0f) {
                font = &context_.font_for(font_size);
                auto layout_row = texts_.get(e);
                if (layout_row) {
                    const Mut<TextLayout>& t = std::get<0>(*layout_row);
                    // The shown text is rebuilt only when the source differs. Line breaks are
                    // redone on each run, since the width or the font size may have changed
                    // without the text.
                    if (t.get().source != text->text) {
                        t->source = text->text;
                        t->shown = shown_text(text->text);
                    }
                    break_lines(*font, font_size, t.get().shown,
                                text->word_wrap ? std::optional<float>(budget_w) : std::nullopt,
                                scratch_.lines);
                }
            }
            float text_w = 0.0f;
            for (const TextLine& l : scratch_.lines) text_w = std::max(text_w, l.width);
            content_w = std::max(content_w, text_w);
            // The line height equals the font size, so 3 lines at 20 need 60. A node with both
            // text and children takes the larger extent of the two, not their sum.
            content_h = std::max(content_h, font_size * static_cast<float>(scratch_.lines.size()));
        }

        // An open width shrinks to its content, then obeys the maximum, but stays at least as wide
        // as the edges: content of 300 with edges of 20 and a maximum of 200 ends at 200.
        if (!w) {
            w = content_w + edge_x;
            if (max_w) w = std::max(std::min(*w, *max_w), edge_x);
        }
        if (!h) h = content_h + edge_y;
        const float in_w = *w - edge_x;
        const float in_h = *h - edge_y;

        // Centring needs the final inner width, so this waits until an open width has been
        // settled.
        if (text) write_text(e, *text, font_size, in_w);

        if (children) {
            const float main_inner = is_row ? in_w : in_h;
            const float cross_inner = is_row ? in_h : in_w;
            // With an inner length of 400 and children adding up to 300, Center starts them at 50.
            float cursor = along(node.justify_content, main_inner - main_sum);
            const float pad_x = border.left + padding.left;
            const float pad_y = border.top + padding.top;
            // Absolute children are measured against the box inside the border, padding included,
            // as in CSS; children in flow use the content box. Both lengths are known by now, so
            // percentages resolve.
            const float box_w = *w - border.left - border.right;
            const float box_h = *h - border.top - border.bottom;
            for (Entity c : children->entities) {
                const auto child = nodes_.get(c);
                if (!child) continue;
                const Node& cn = std::get<1>(*child);
                if (cn.position_type == PositionType::Absolute) {
                    const Size s = layout(c, box_w, box_h, box_w, shown, depth + 1);
                    const auto [x, y] = inset(cn, box_w, box_h, s);
                    place(c, border.left + x, border.top + y);
                    continue;
                }
                LayoutSlot& sl = slot(c);
                // A child that layout gave up on still has the size of an earlier run, or none,
                // and must not push its siblings along.
                if (sl.visit != scratch_.run) continue;
                const float child_main = is_row ? sl.width : sl.height;
                // Aligned child by child, from the sizes the first loop stored, so nothing is laid
                // out twice.
                const float cross = along(node.align_items, cross_inner - (is_row ? sl.height : sl.width));
                if (is_row) {
                    place(c, pad_x + cursor, pad_y + cross);
                } else {
                    place(c, pad_x + cross, pad_y + cursor);
                }
                cursor += child_main;
            }
        }

        // The stamp makes the slot count for this run. rel_x and rel_y are left alone: the caller
        // sets them after this returns, because it needs the size first.
        LayoutSlot& sl = slot(e);
        sl.width = *w;
        sl.height = *h;
        sl.border = border;
        sl.padding = padding;
        sl.shown = shown;
        sl.visit = scratch_.run;
        return {*w, *h};
    }

    // Where an absolutely placed node goes inside a box of this size: by its left/right and top/bottom
    // offsets, else at the box's start.
    std::pair<float, float> inset(const Node& n, float box_w, float box_h, Size s) const {
        float x = 0.0f;
        float y = 0.0f;
        // Left wins when both sides are set, and top likewise below. With only right = 10, a node
        // 100 wide in a box of 400 lands at 290.
        if (const auto left = resolve(n.left, box_w, scale_)) {
            x = *left;
        } else if (const auto right = resolve(n.right, box_w, scale_)) {
            x = box_w - *right - s.w;
        }
        if (const auto top = resolve(n.top, box_h, scale_)) {
            y = *top;
        } else if (const auto bottom = resolve(n.bottom, box_h, scale_)) {
            y = box_h - *bottom - s.h;
        }
        return {x, y};
    }

    // The offset runs from the parent's outer corner, which is why callers add its border and
    // padding themselves.
    void place(Entity e, float x, float y) {
        LayoutSlot& sl = slot(e);
        sl.rel_x = x;
        sl.rel_y = y;
    }

    // No bounds check: layout_ui must have grown slots past the highest entity index before the
    // pass starts.
    LayoutSlot& slot(Entity e) { return scratch_.slots[e.index]; }

  private:
    void write_text(Entity e, const UiText& text, float font_size, float inner_w) {
        // An inner width of 200 and a line of 120 give 40. A line wider than the node gets a
        // negative x and sticks out on both sides.
        for (TextLine& l : scratch_.lines) l.x = text.centred ? (inner_w - l.width) / 2.0f : 0.0f;
        auto layout_row = texts_.get(e);
        if (!layout_row) return;
        const Mut<TextLayout>& t = std::get<0>(*layout_row);
        const TextLayout& now = t.get();
        // x has to be set before this comparison so that it runs on the finished lines. Text whose
        // layout did not change is not written.
        if (now.lines != scratch_.lines || now.font_size != font_size || now.line_height != font_size) {
            t->lines = scratch_.lines;
            t->font_size = font_size;
            t->line_height = font_size;
        }
    }

    const NodeQuery& nodes_;
    TextLayouts& texts_;
    const UiContext& context_;
    LayoutScratch& scratch_;
    float scale_;
};

// A parent that is not itself a UI node does not count, so a node below it is laid out against the
// viewport.
bool is_root(const NodeQuery& nodes, const Parent* parent) {
    return parent == nullptr || !nodes.contains(parent->entity);
}

// Turns offsets into viewport positions, top-down, and stores what layout decided.
void settle(const NodeQuery& nodes, ComputedNodes& computed, LayoutScratch& scratch, Entity e, float parent_x,
            float parent_y, int depth) {
    const auto row = nodes.get(e);
    if (!row || depth > kMaxDepth) return;
    LayoutSlot& sl = scratch.slots[e.index];
    // Without this run's stamp the slot's numbers are stale, so the subtree keeps its earlier
    // ComputedNode values.
    if (sl.visit != scratch.run) return;
    const float x = parent_x + sl.rel_x;
    const float y = parent_y + sl.rel_y;
    if (auto c = computed.get(e)) {
        const Mut<ComputedNode>& m = std::get<0>(*c);
        // Starts from the stored value to keep fields that layout does not set, such as
        // spawn_sequence, which orders the layers.
        ComputedNode next = m.get();
        next.x = x;
        next.y = y;
        next.width = sl.width;
        next.height = sl.height;
        next.border = sl.border;
        next.padding = sl.padding;
        m.set_if_different(next);
    }
    if (const Children* children = std::get<2>(*row))
        for (Entity c : children->entities) settle(nodes, computed, scratch, c, x, y, depth + 1);
}

// Appends a layer's nodes back to front: a node before its children, children in order; a child with its own
// global z-index is a layer of its own. Hidden nodes are left out, so they are neither drawn nor hit-tested.
void stack_layer(const NodeQuery& nodes, const LayoutScratch& scratch, Entity e, bool layer_root, int depth,
                 std::vector<Entity>& out) {
    const auto row = nodes.get(e);
    if (!row || depth > kMaxDepth) return;
    const LayoutSlot& slot = scratch.slots[e.index];
    if (slot.visit != scratch.run || !slot.shown) return;
    // layout_ui starts a separate layer for such a node, so following it from its parent too would
    // put it in the stack twice.
    if (!layer_root && std::get<4>(*row) != nullptr) return;
    out.push_back(e);
    if (const Children* children = std::get<2>(*row))
        for (Entity c : children->entities) stack_layer(nodes, scratch, c, false, depth + 1, out);
}

}  // namespace

// Runs in fixed phases. Slots are made ready, then each root is laid out and placed while the
// layers are collected. Next, settle turns the offsets into viewport positions, and last the
// layers are sorted and flattened into the stack. Settling must follow layout, because it reads
// the slots that layout stamps. The resulting order serves both drawing, which walks it forwards,
// and hit testing, which walks it backwards.
void layout_ui(Res<UiViewport> viewport, MainThreadRes<UiContext> context, ResMut<UiStack> stack,
               Local<LayoutScratch> scratch, NodeQuery nodes, ComputedNodes computed, TextLayouts texts) {
    LayoutScratch& s = *scratch;
    // A new run number makes all old slots stale at once, without clearing them.
    ++s.run;
    std::uint32_t highest = 0;
    bool any = false;
    nodes.for_each([&](Entity e, const Node&, const Children*, const Parent*, const GlobalZIndex*,
                       const UiText*, const Visibility*) {
        highest = std::max(highest, e.index);
        any = true;
    });
    // Slots are indexed by entity index, so a highest index of 41 needs 42 of them. The vector
    // only grows, and keeps its memory between runs.
    if (s.slots.size() < static_cast<std::size_t>(highest) + 1)
        s.slots.resize(static_cast<std::size_t>(highest) + 1);

    const float scale = viewport->scale();
    const float view_w = std::max(0.0f, finite_or_zero(viewport->width));
    const float view_h = std::max(0.0f, finite_or_zero(viewport->height));
    LayoutPass pass(nodes, texts, *context, s, scale);

    s.layers.clear();
    if (any) {
        nodes.for_each([&](Entity e, const Node& node, const Children*, const Parent* parent,
                           const GlobalZIndex* z, const UiText*, const Visibility*) {
            const bool root = is_root(nodes, parent);
            if (root) {
                // The viewport acts as the parent's content box, and is shown.
                const Size size = pass.layout(e, view_w, view_h, view_w, true, 0);
                if (node.position_type == PositionType::Absolute) {
                    const auto [x, y] = pass.inset(node, view_w, view_h, size);
                    pass.place(e, x, y);
                } else {
                    // Roots do not flow around each other; each one that is not absolute starts at
                    // the viewport's top-left corner.
                    pass.place(e, 0.0f, 0.0f);
                }
            }
            if (root || z != nullptr) {
                const auto c = computed.get(e);
                // Breaks ties between equal z values; a node without a ComputedNode counts as 0.
                const std::uint64_t sequence = c ? std::get<0>(*c).get().spawn_sequence : 0;
                s.layers.push_back({e, {z != nullptr ? z->value : 0, sequence}});
            }
        });
        nodes.for_each([&](Entity e, const Node&, const Children*, const Parent* parent, const GlobalZIndex*,
                           const UiText*, const Visibility*) {
            if (is_root(nodes, parent)) settle(nodes, computed, s, e, 0.0f, 0.0f, 0);
        });
    }
    // Keys compare by z first and then by sequence, so z 0 with sequence 7 comes before z 1 with
    // sequence 2. Layers with equal keys keep the order in which they were collected.
    std::stable_sort(s.layers.begin(), s.layers.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

    UiStack order;
    order.entities.reserve(stack->entities.size());
    for (const auto& layer : s.layers) stack_layer(nodes, s, layer.first, true, 0, order.entities);
    // An unchanged order is not written back.
    stack.set_if_different(std::move(order));
}

}  // namespace engine::ui::detail
