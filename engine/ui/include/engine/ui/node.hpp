// UI nodes as ECS data: the layout a node asks for, its look, its text, and what layout computed for it.
// Sizes and offsets are logical pixels; layout multiplies them by the viewport's scale factor.
#pragma once

#include "engine/ecs/entity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::ui {

// A length that is left to the content (Auto), fixed (Px, logical pixels) or a share of the parent (Percent).
struct Val {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0.0f;

    static constexpr Val automatic() { return {}; }
    static constexpr Val px(float v) { return {Kind::Px, v}; }
    static constexpr Val percent(float v) { return {Kind::Percent, v}; }
    friend bool operator==(const Val&, const Val&) = default;
};

// Per-side lengths in logical pixels.
struct UiRect {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    static constexpr UiRect all(float v) { return {v, v, v, v}; }
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

enum class FlexDirection : std::uint8_t { Row, Column };
// Where children go on an axis when they do not fill it.
enum class Align : std::uint8_t { Start, Center, End };
enum class PositionType : std::uint8_t { Relative, Absolute };

// A box in the UI tree. Width and height include padding and border, which lie inside the node.
// Children flow along the direction, packed by justify on the main axis and placed by align on the cross
// axis; an absolute child is placed against its parent's padding box (a root against the viewport) by its
// offsets.
struct Node {
    FlexDirection flex_direction = FlexDirection::Row;
    Val width;
    Val height;
    Val max_width;
    UiRect padding;
    UiRect border;
    Align justify_content = Align::Start;
    Align align_items = Align::Start;
    PositionType position_type = PositionType::Relative;
    Val left;
    Val right;
    Val top;
    Val bottom;
    friend bool operator==(const Node&, const Node&) = default;
};

// A colour in sRGB with straight alpha, each channel 0 … 1.
struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct BackgroundColour {
    Colour colour;
    friend bool operator==(const BackgroundColour&, const BackgroundColour&) = default;
};

struct BorderColour {
    Colour left;
    Colour right;
    Colour top;
    Colour bottom;

    static BorderColour all(Colour c) { return {c, c, c, c}; }
    friend bool operator==(const BorderColour&, const BorderColour&) = default;
};

// One corner's radii in logical pixels; a missing vertical radius takes the horizontal one.
struct CornerRadius {
    float x = 0.0f;
    std::optional<float> y;
    friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

struct BorderRadius {
    CornerRadius top_left;
    CornerRadius top_right;
    CornerRadius bottom_right;
    CornerRadius bottom_left;

    static BorderRadius all(CornerRadius r) { return {r, r, r, r}; }
    friend bool operator==(const BorderRadius&, const BorderRadius&) = default;
};

// Lifts a node and its subtree into the window-wide drawing order: higher draws above, ties by spawn order.
// Roots without one count as 0.
struct GlobalZIndex {
    std::int32_t value = 0;
    friend bool operator==(const GlobalZIndex&, const GlobalZIndex&) = default;
};

// Text shown in a node's content box. The bytes may be anything: what is not UTF-8 shows as U+FFFD.
struct UiText {
    std::string text;
    float font_size = 16.0f;  // logical pixels
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool centred = false;
    bool word_wrap = false;
    friend bool operator==(const UiText&, const UiText&) = default;
};

// What layout decided, in physical pixels from the viewport's top-left corner.
struct ComputedNode {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    UiRect border;   // physical
    UiRect padding;  // physical
    std::uint64_t spawn_sequence = 0;
    friend bool operator==(const ComputedNode&, const ComputedNode&) = default;

    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// One laid-out line of a text: bytes [begin, end) of `TextLayout::shown`, its width and its offset from the
// content box's left edge (physical pixels).
struct TextLine {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    float width = 0.0f;
    float x = 0.0f;
    friend bool operator==(const TextLine&, const TextLine&) = default;
};

// The lines of a node's `UiText`, kept by layout for drawing.
struct TextLayout {
    std::string source;      // the text the lines were made from
    std::string shown;       // valid UTF-8 made from the source
    float font_size = 0.0f;  // physical pixels
    float line_height = 0.0f;
    std::vector<TextLine> lines;
    friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// Every node in drawing order (back to front), rebuilt by layout each frame; hit-testing walks it backwards.
struct UiStack {
    std::vector<Entity> entities;
    friend bool operator==(const UiStack&, const UiStack&) = default;
};

}  // namespace engine::ui
