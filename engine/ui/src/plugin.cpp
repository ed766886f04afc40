// Registration of the UI: resources, required components, the spawn numbering, the systems, and the hooks
// into the window (viewport) and the renderer (overlay drawing).
#include "systems.hpp"

#include "engine/core/log.hpp"
#include "engine/render/overlay.hpp"
#include "engine/ui/gl_pass.hpp"
#include "engine/window/window.hpp"

#include <algorithm>
#include <climits>

namespace engine::ui {

namespace {

// The UI reads the window, never the other way round: the window layer knows nothing of the UI, and layout,
// buttons and drawing see only UiViewport, so they also run without a window (tests, tools).
void follow_primary_window(ResMut<UiViewport> viewport, Query<const Window&, With<PrimaryWindow>> windows) {
    const Window* primary = nullptr;
    for (auto [window] : windows) {
        if (primary != nullptr) return;  // more than one primary window: none is the one to follow
        primary = &window;
    }
    if (primary == nullptr) return;
    viewport.set_if_different(UiViewport{static_cast<float>(primary->physical_width),
                                         static_cast<float>(primary->physical_height),
                                         primary->scale_factor()});
}

int pixels(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX)); }

}  // namespace

void UiPlugin::build(App& app) const {
    app.add_message<PointerEvent>();
    app.init_resource<UiViewport>();
    app.init_resource<UiPointer>();
    app.init_resource<UiStack>();
    app.init_resource<UiSpawnCounter>();
    if (!app.world().has_resource<UiContext>()) {
        auto context = UiContext::create();
        if (context) {
            app.insert_main_thread_resource(std::move(*context));
        } else {
            engine::log::error("ui", "the UI is off: {}", context.error());
        }
    }
    app.require_components<Node, ComputedNode>();
    app.require_components<Button, Hovered>();
    app.require_components<UiText, TextLayout>();

    app.add_observer([](Observed<ComponentAdded<Node>> added, ResMut<UiSpawnCounter> counter,
                        Query<Mut<ComputedNode>> nodes) {
        if (auto row = nodes.get(added.target())) {
            std::get<0>(*row)->spawn_sequence = counter->next;
            ++counter->next;
        }
    });

    // PreUpdate comes after the window's event pump (First), so the pointer and the size agree.
    app.add_systems(PreUpdate, system<follow_primary_window>().before(UiSet::Buttons));
    app.add_systems(PreUpdate, system<detail::update_buttons>().in_set(UiSet::Buttons));
    app.add_systems(PostUpdate, system<detail::layout_ui>().in_set(UiSet::Layout));
    app.add_systems(Last, system<detail::prepare_ui_draw>().in_set(UiSet::Draw));

    // The UI goes over every camera's picture, in the window's physical pixels.
    if (auto* overlays = app.world().resource<RenderOverlays>())
        overlays->add(0, "ui", [](World& world, const OverlayFrame& frame) {
            draw_ui(world, pixels(frame.physical_width), pixels(frame.physical_height));
        });
}

}  // namespace engine::ui
