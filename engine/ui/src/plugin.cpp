// Registration of the UI: resources, required components, the spawn numbering and the three systems.
#include "systems.hpp"

#include "engine/core/log.hpp"

namespace engine::ui {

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
    app.register_required_components<Node, ComputedNode>();
    app.register_required_components<Button, Hovered>();
    app.register_required_components<UiText, TextLayout>();

    app.add_observer(
        [](Trigger<OnAdd<Node>> added, ResMut<UiSpawnCounter> counter, Query<Mut<ComputedNode>> nodes) {
            if (auto row = nodes.get(added.target())) {
                std::get<0>(*row)->spawn_sequence = counter->next;
                ++counter->next;
            }
        });

    app.add_systems(PreUpdate, system<detail::update_buttons>().in_set(UiSet::Buttons));
    app.add_systems(PostUpdate, system<detail::layout_ui>().in_set(UiSet::Layout));
    app.add_systems(Last, system<detail::prepare_ui_draw>().in_set(UiSet::Draw));
}

}  // namespace engine::ui
