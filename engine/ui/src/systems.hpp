// The UI plugin's systems, registered by plugin.cpp.
#pragma once

#include "engine/render/visibility.hpp"
#include "engine/ui/plugin.hpp"

#include <vector>

namespace engine::ui::detail {

// Per-node working values of one layout run, indexed by entity index and reused between runs.
struct LayoutSlot {
    float rel_x = 0.0f;  // offset from the parent's top-left corner, physical pixels
    float rel_y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    UiRect border;
    UiRect padding;
    bool shown = true;        // no Hidden on it or an ancestor
    std::uint32_t visit = 0;  // the run that laid it out; older means not reached this run
};

struct LayoutScratch {
    std::vector<LayoutSlot> slots;
    std::vector<TextLine> lines;
    std::vector<std::pair<Entity, std::pair<std::int32_t, std::uint64_t>>> layers;
    std::uint32_t run = 0;
};

using NodeQuery = Query<Entity, const Node&, Option<const Children&>, Option<const Parent&>,
                        Option<const GlobalZIndex&>, Option<const UiText&>, Option<const Visibility&>>;

using ComputedNodes = Query<Mut<ComputedNode>>;
using TextLayouts = Query<Mut<TextLayout>>;
using ButtonBoxes = Query<Entity, const ComputedNode&, With<Button>>;
using NodeBoxes = Query<Entity, const ComputedNode&>;
using HoverFlags = Query<Entity, Mut<Hovered>>;
using DrawnNodes = Query<const ComputedNode&, Option<const BackgroundColour&>, Option<const BorderColour&>,
                         Option<const BorderRadius&>, Option<const UiText&>, Option<const TextLayout&>>;

void layout_ui(Res<UiViewport> viewport, MainThreadRes<UiContext> context, ResMut<UiStack> stack,
               Local<LayoutScratch> scratch, NodeQuery nodes, ComputedNodes computed, TextLayouts texts);

void update_buttons(MessageReader<PointerEvent> events, Res<UiViewport> viewport, Res<UiStack> stack,
                    ResMut<UiPointer> pointer, ButtonBoxes buttons, NodeBoxes nodes, HoverFlags hover_flags,
                    Commands commands);

void prepare_ui_draw(Res<UiViewport> viewport, MainThreadResMut<UiContext> context, Res<UiStack> stack,
                     DrawnNodes nodes);

}  // namespace engine::ui::detail
