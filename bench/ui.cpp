// UI cost per frame: layout and draw list of a 70-node screen (a 20-character selection grid with labels and
// a confirm button, a rejection banner, a frame counter and a column of 20 text rows) at 1024 × 640.
#include "engine/ecs/ecs.hpp"
#include "engine/ui/plugin.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace engine::ui;
using engine::Entity;

// Builds a fixed screen once and then times the two schedules that follow a change-free frame,
// over and over on the same tree. The node helpers make a node and attach it to its parent, and
// build_screen uses them to put together four separate trees: the selection screen, the banner,
// the frame counter and the text column. The UI plugin and the viewport go into the app before the
// screen is built, and one full update runs before timing starts.
Node sized(Val w, Val h, FlexDirection dir) {
    Node n;
    n.width = w;
    n.height = h;
    n.flex_direction = dir;
    return n;
}

// A null parent leaves the node as a root, which is how the overlays stay independent of the
// selection screen.
Entity child(engine::World& w, Entity parent, Node n) {
    const Entity e = w.spawn_with(n);
    if (!parent.is_null()) w.set_parent(e, parent);
    return e;
}

// The selection screen has 47 nodes (root, grid, 2 rows, 20 buttons, 20 labels, and 3 for the
// confirm part), the banner 2, the counter 1 and the text column 20, which makes 70. The result is
// the world's whole entity count, so entities spawned earlier would be included.
std::size_t build_screen(engine::World& w) {
    const Colour white{1, 1, 1, 1};
    const Entity root =
        child(w, Entity::null(), sized(Val::percent(100), Val::percent(100), FlexDirection::Column));
    // The grid's 75 % and the confirm area's 25 % share out the full height: 480 and 160 of 640
    // pixels.
    const Entity grid = child(w, root, sized(Val::percent(100), Val::percent(75), FlexDirection::Column));
    for (int r = 0; r < 2; ++r) {
        const Entity row = child(w, grid, sized(Val::percent(100), Val::percent(50), FlexDirection::Row));
        for (int c = 0; c < 10; ++c) {
            // Ten buttons of 10 % fill a row. At 1024 × 640 each is 102.4 pixels wide and 240
            // high, half of the grid's 480.
            Node b = sized(Val::percent(10), Val::percent(100), FlexDirection::Row);
            b.padding = {8, 8, 8, 18};
            b.border = UiRect::all(2);
            b.align_items = Align::Center;
            b.justify_content = Align::End;
            const Entity button = child(w, row, b);
            w.insert(button, Button{});
            w.insert(button, BackgroundColour{{0.4f, 0.26f, 0.16f, 0.3f}});
            w.insert(button, BorderColour::all({0.85f, 0.85f, 0.9f, 0.35f}));
            Node label;
            label.width = Val::percent(100);
            const Entity text = child(w, button, label);
            // The number runs from 0 to 19 (row 1, column 3 gives 13), so no two labels have the
            // same text.
            w.insert(text, UiText{"Character " + std::to_string(r * 10 + c) + " Of The Marsh", 20.0f, white,
                                  true, true});
        }
    }
    Node area = sized(Val::percent(100), Val::percent(25), FlexDirection::Row);
    area.align_items = area.justify_content = Align::Center;
    const Entity confirm_area = child(w, root, area);
    // Percentages refer to the confirm area, not to the screen: 42 % of 1024 is about 430 pixels,
    // and 48 % of 160 is 76.8.
    Node c = sized(Val::percent(42), Val::percent(48), FlexDirection::Row);
    c.border = UiRect::all(3);
    c.align_items = c.justify_content = Align::Center;
    const Entity confirm = child(w, confirm_area, c);
    w.insert(confirm, Button{});
    w.insert(confirm, BackgroundColour{{0.18f, 0.19f, 0.22f, 0.8f}});
    w.insert(confirm, BorderColour::all({0.85f, 0.72f, 0.45f, 0.45f}));
    w.insert(confirm, BorderRadius::all({8.0f, std::nullopt}));
    w.insert(child(w, confirm, Node{}), UiText{"SELECT CHARACTER & JOIN", 26.0f, {0.75f, 0.75f, 0.78f, 1}});

    Node banner;
    // Absolute placement takes the banner out of the flow, so it overlays the grid without
    // shrinking it. The full width is what lets the centred alignment put the text in the middle
    // of the screen.
    banner.position_type = PositionType::Absolute;
    banner.top = Val::px(16);
    banner.width = Val::percent(100);
    banner.padding = {16, 16, 0, 0};
    banner.flex_direction = FlexDirection::Column;
    banner.align_items = Align::Center;
    const Entity banner_root = child(w, Entity::null(), banner);
    Node banner_text;
    banner_text.max_width = Val::percent(100);
    w.insert(child(w, banner_root, banner_text),
             UiText{"Verbindung zum Server fehlgeschlagen oder Join-Anfrage abgelaufen.",
                    30.0f,
                    {1, 0.45f, 0.4f, 1},
                    true,
                    true});

    Node counter;
    counter.position_type = PositionType::Absolute;
    counter.right = Val::px(10);
    counter.top = Val::px(6);
    const Entity fps = child(w, Entity::null(), counter);
    w.insert(fps, UiText{"60 fps  16.7 ms  0.25M tris", 16.0f, {1, 0.1f, 0.1f, 1}});
    // This is the only stacking value set on the screen; other overlaps follow the engine's
    // default order.
    w.insert(fps, GlobalZIndex{1000});

    // The height comes from the rows, and the column is pinned by its bottom edge, so adding rows
    // makes it grow upwards.
    Node column = sized(Val::px(240), Val::automatic(), FlexDirection::Column);
    column.position_type = PositionType::Absolute;
    column.left = Val::px(8);
    column.bottom = Val::px(8);
    const Entity hud = child(w, Entity::null(), column);
    w.insert(hud, BackgroundColour{{0, 0, 0, 0.5f}});
    // Nineteen rows and their container make up the column's 20 nodes; changing this number
    // changes the total of 70.
    for (int i = 0; i < 19; ++i)
        w.insert(child(w, hud, Node{}), UiText{"row " + std::to_string(i) + ": 12.5 m/s", 16.0f, white});
    return w.entity_count();
}

void BM_LayoutAndDrawList70Nodes(benchmark::State& state) {
    engine::App app;
    app.add_plugins(UiPlugin{});
    app.insert_resource(UiViewport{1024.0f, 640.0f, 1.0f});
    const std::size_t nodes = build_screen(app.world());
    // A full update with no time passing gets the first-frame work done outside the measurement.
    app.update_by(engine::Duration{0});
    for (auto _ : state) {
        // Only these two schedules are timed, in frame order. Nothing edits the tree between
        // iterations, so the result is the cost of an unchanged screen and not of one whose texts
        // or sizes change.
        app.run_schedule(engine::PostUpdate);
        app.run_schedule(engine::Last);
        benchmark::ClobberMemory();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // A reference figure printed beside the result; nothing here compares the measured time with
    // it.
    state.counters["target_ms"] = 0.3;
}
BENCHMARK(BM_LayoutAndDrawList70Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
