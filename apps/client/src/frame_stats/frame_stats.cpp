// The frame statistics' systems: the counter's entity, the run record at start-up, and per frame the
// telemetry hand-off, the occlusion flag, the frame measurement and the report of each interval.
#include "zandrel_client/frame_stats/frame_stats.hpp"

#include <cmath>
#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/core/utf8.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_client/view_settings.hpp"

namespace zandrel_client::frame_stats {
namespace {

using nlohmann::json;
using zandrel_telemetry::json_number;

// Feeds each frame's time to the meter and, when the meter yields a report, refreshes the
// on-screen counter and writes a telemetry record. The FrameTelemetry resource, set up by the
// plugin, holds the environment, the optional writer, the meter and the counter's switch. At
// start-up the counter text is spawned and the run's settings are recorded; after that
// measure_frames does the work of each frame. Without a writer the counter still runs and the
// records are dropped.
constexpr std::string_view kTarget = "zandrel_client::frame_stats";

using PrimaryWindows = engine::Query<const engine::Window&, engine::With<engine::PrimaryWindow>>;

const engine::Window* single_window(const PrimaryWindows& windows) {
    const auto window = windows.single();
    if (!window) return nullptr;
    return &std::get<0>(*window);
}

void spawn_counter(engine::Commands commands) {
    engine::ui::Node node;
    node.position_type = engine::ui::PositionType::Absolute;
    node.right = engine::ui::Val::px(10.0f);
    node.top = engine::ui::Val::px(6.0f);
    engine::ui::UiText text;
    // Stays on screen until the first report replaces it.
    text.text = "-- fps";
    text.font_size = 16.0f;
    text.colour = {1.0f, 0.1f, 0.1f, 1.0f};
    commands.spawn(FrameCounterText{}, node, text, engine::ui::GlobalZIndex{1000},
                   engine::Visibility::Inherited);
}

void record_run_start(PrimaryWindows windows, engine::ResMut<FrameTelemetry> telemetry) {
    FrameTelemetry& t = telemetry.unmarked();
    if (!t.writer) return;
    const engine::Window* window = single_window(windows);
    const auto label = t.env("ZANDREL_RUN_LABEL");
    json run = json::object();
    // A missing label and one that is not valid UTF-8 both become null. The check matters because
    // nlohmann's dump throws on invalid UTF-8 by default.
    run["label"] = label && engine::utf8::is_valid(*label) ? json(*label) : json(nullptr);
    run["msaa"] = presentation::msaa_name(presentation::msaa_setting(t.env));
    run["ground_scale"] = json_number(ground_pass::render_scale(t.env));
    run["present_mode"] = window ? json(engine::present_mode_name(window->present_mode)) : json(nullptr);
    run["scale_factor"] = window ? json_number(window->scale_factor()) : json(nullptr);
    (void)t.writer->record("run", std::move(run));
}

// A subworld with value 1 gives "SubworldId(1)"; without a view, or with a view that has no
// subworld, the nullptr turns into JSON null.
json subworld_name(const engine::OptionRes<subzandrel::ActiveView>& view) {
    if (!view || !view->subworld) return nullptr;
    return "SubworldId(" + std::to_string(view->subworld->value) + ")";
}

// Writes the same keys on every call: a missing zoom, view or window gives null values rather than
// absent keys, so a reader of the records can count on a fixed shape.
json frames_record(const FrameReport& report, std::size_t entities, std::size_t meshes, std::size_t materials,
                   std::uint64_t triangles, const engine::OptionRes<subzandrel::ViewZoom>& zoom,
                   const engine::OptionRes<subzandrel::ActiveView>& view, const engine::Window* window,
                   bool occluded) {
    json r = json::object();
    r["fps"] = json_number(report.fps);
    r["average_ms"] = json_number(report.average_ms);
    r["worst_ms"] = json_number(report.worst_ms);
    r["frames"] = report.frames;
    r["entities"] = entities;
    r["meshes"] = meshes;
    r["materials"] = materials;
    r["grid_triangles"] = triangles;
    r["pixels_per_tile"] = zoom ? json_number(zoom->pixels_per_tile) : json(nullptr);
    r["trees_far"] = zoom ? json(zoom->trees_far) : json(nullptr);
    r["subworld"] = subworld_name(view);
    r["window_px"] = window ? json::array({window->physical_width, window->physical_height}) : json(nullptr);
    r["focused"] = window ? json(window->focused) : json(nullptr);
    r["occluded"] = occluded;
    r["frame_buckets"] = report.buckets;
    return r;
}

// Queued events and hitches are recorded on every frame, while the triangle sum, the counter's
// text and the entity and asset counts are worked out only on a frame that closes an interval.
// Keep costly figures below the test for a report.
void measure_frames(engine::Res<engine::RealTime> clock, PrimaryWindows windows,
                    engine::OptionRes<subzandrel::ActiveView> view,
                    engine::OptionRes<subzandrel::ViewZoom> zoom,
                    engine::MessageReader<engine::WindowOccluded> occlusion,
                    engine::OptionRes<engine::KeyboardInput> keys,
                    engine::OptionRes<engine::AssetStore<engine::Mesh>> meshes,
                    engine::OptionRes<engine::AssetStore<engine::ColourMaterial>> materials,
                    engine::Query<engine::Entity> all,
                    engine::Query<const DrawnTriangles&, const engine::VisibilityState&> drawn,
                    engine::MessageReader<TelemetryEvent> events, engine::ResMut<WindowState> window_state,
                    engine::ResMut<FrameTelemetry> telemetry,
                    engine::Query<engine::Mut<engine::ui::UiText>, engine::Mut<engine::Visibility>,
                                  engine::With<FrameCounterText>>
                        counters) {
    FrameTelemetry& t = telemetry.unmarked();
    // The key flips just the flag; the counter's visibility follows with the next report.
    if (keys && keys->just_pressed(engine::KeyCode::F3)) t.show_counter = !t.show_counter;

    for (const TelemetryEvent& e : events.read())
        if (t.writer) (void)t.writer->record(e.kind, e.value);

    // Messages apply in order, so the last one of a frame holds, and the state stays as it is
    // through frames without a message.
    for (const engine::WindowOccluded& m : occlusion.read())
        window_state.set_if_different(WindowState{m.occluded});

    // Call this exactly once per frame: the meter sums the time itself, so a skipped or doubled
    // call would falsify the averages.
    const MeasuredFrame frame = t.meter.measure(clock->delta_seconds());
    // A frame of 0.1 s or more gets its own record at once, without waiting for the interval to
    // end.
    if (frame.hitch && t.writer) (void)t.writer->record("hitch", json{{"frame_ms", json_number(frame.ms)}});
    if (!frame.report) return;
    const FrameReport& report = *frame.report;

    std::uint64_t triangles = 0;
    // Counts what is in view on this one frame, not an average over the interval, in 64 bits so
    // that many 32-bit counts can add up.
    for (auto [count, visibility] : drawn)
        if (visibility.in_view) triangles += count.count;

    const std::string text = counter_text(report.fps, report.average_ms, triangles);
    const engine::Visibility shown =
        t.show_counter ? engine::Visibility::Inherited : engine::Visibility::Hidden;
    for (auto [counter_text, visibility] : counters) {
        counter_text->text = text;
        visibility.set_if_different(shown);
    }

    if (!t.writer) return;
    const engine::Window* window = single_window(windows);
    (void)t.writer->record("frames", frames_record(report, all.count(), meshes ? meshes->size() : 0,
                                                   materials ? materials->size() : 0, triangles, zoom, view,
                                                   window, window_state.get().occluded));
}

}  // namespace

// For 59.6 fps, 16.78 ms and 1,234,567 triangles the text reads "60 fps  16.8 ms  1.23M tris".
std::string counter_text(float fps, float average_ms, std::uint64_t triangles) {
    // printf rounds exact halves to even, as the counter's text asks.
    char buffer[160];
    // The largest float has 39 digits before the point, so both floats, the triangle figure and
    // the fixed words stay below the buffer's 160 characters.
    std::snprintf(buffer, sizeof buffer, "%.0f fps  %.1f ms  %.2fM tris", static_cast<double>(fps),
                  static_cast<double>(average_ms), static_cast<double>(triangles) / 1'000'000.0);
    return buffer;
}

void FrameStatsPlugin::build(engine::App& app) const {
    FrameTelemetry telemetry;
    telemetry.env = env;
    auto writer = zandrel_telemetry::TelemetryWriter::create_in(zandrel_telemetry::telemetry_dir(env),
                                                                "client", sources);
    // Failure to create the file is not fatal: the writer stays empty, a warning is logged, and
    // the systems test the writer before they record.
    if (writer)
        telemetry.writer.emplace(std::move(writer).value());
    else
        engine::log::warn(kTarget, "telemetry file could not be created: {}", writer.error().message());
    app.add_message<TelemetryEvent>();
    app.add_message<engine::WindowOccluded>();
    // The local telemetry is moved from here, so its environment and writer have to be set before
    // this line.
    app.insert_resource(std::move(telemetry));
    app.init_resource<WindowState>();
    app.add_systems(engine::Startup,
                    engine::group(engine::system<spawn_counter>(), engine::system<record_run_start>()));
    app.add_systems(engine::Last, engine::system<measure_frames>());
}

}  // namespace zandrel_client::frame_stats
