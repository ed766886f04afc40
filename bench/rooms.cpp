// Costs of building the Overworld's rooms, headless, on the embedded map and catalog: arrival cold and
// warm, one step east, reach 6 into the flat level, and a reach of (23, 22) swept 120 rooms a frame and
// collapsed back. A warm flat frame is held against map::room_grass_around of the same rooms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "ratio.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zandrel_client::frame_stats::TelemetryEvent;
using zandrel_client::subzandrel::ActiveView;
using zandrel_client::subzandrel::RoomCoord;
using zandrel_client::subzandrel::RoomVisuals;
using zandrel_client::subzandrel::ViewZoom;

constexpr engine::Duration kFrame{16'666'667};
// Two zooms in pixels per tile, one drawn with icons and one in the flat level. Switching between
// them at the same room and reach makes the rooms change their drawing.
constexpr float kIconZoom = 44.0f;
constexpr float kFlatZoom = 8.0f;

// Holds the "rooms" records in the order they arrive. The list is not cleared between frames;
// Rooms::frame tells a new record by the growth of the list.
struct Records {
    std::vector<nlohmann::json> rooms;
};

// The embedded content is loaded on the first call and kept for the whole process, so later Rooms
// objects do not pay for loading it.
const zandrel_client::tessary::CharacterAssetLibrary& library() {
    static const auto lib = [] {
        zandrel_client::tessary::CharacterAssetLibrary l;
        l.content = zandrel_content::manifest::RuntimeContent::load_embedded().value();
        return l;
    }();
    return lib;
}

// The room systems alone, as the game screen runs them each frame.
class Rooms {
  public:
    Rooms() {
        app_.init_resource<engine::AssetStore<engine::Mesh>>();
        app_.init_resource<engine::AssetStore<engine::ColourMaterial>>();
        app_.init_resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>();
        app_.insert_resource(library());
        app_.init_resource<ActiveView>();
        app_.init_resource<ViewZoom>();
        app_.init_resource<RoomVisuals>();
        app_.init_resource<Records>();
        app_.add_message<TelemetryEvent>();
        // The chain fixes the order: the view detail is settled before the visuals are rebuilt
        // from it in the same frame.
        app_.add_systems(engine::Update,
                         engine::chain(engine::system<zandrel_client::subzandrel::apply_view_detail>(),
                                       engine::system<zandrel_client::subzandrel::rebuild_room_visuals>()));
        // Collecting in Last, after the Update systems, puts a frame's record into Records before
        // update_by returns, which frame() relies on.
        app_.add_systems(engine::Last, engine::system([](engine::MessageReader<TelemetryEvent> in,
                                                         engine::ResMut<Records> out) {
                             for (const TelemetryEvent& e : in.read())
                                 if (e.kind == "rooms") out->rooms.push_back(e.value);
                         }));
        // A first update with the default view gets start-up work done before a caller asks for a
        // frame.
        app_.update_by(kFrame);
    }
    // One frame looking at `room` with `reach` at `zoom` pixels per tile; returns its "rooms" record or null.
    nlohmann::json frame(RoomCoord room, RoomCoord reach, float zoom) {
        engine::World& w = app_.world();
        const ActiveView view{room, reach, zandrel_world_data::subworld::SubworldId{1}};
        // View and zoom are compared first and written when they differ, so a repeated call leaves
        // both resources untouched and shows what an unchanged frame costs.
        if (*w.resource<ActiveView>() != view) w.insert_resource(view);
        if (w.resource<ViewZoom>()->pixels_per_tile != zoom)
            w.resource_mut<ViewZoom>()->pixels_per_tile = zoom;
        const std::size_t before = w.resource<Records>()->rooms.size();
        app_.update_by(kFrame);
        const auto& rooms = w.resource<Records>()->rooms;
        // No growth means that the frame reported nothing, and the caller gets null. Callers must
        // check for that before they read fields.
        return rooms.size() > before ? rooms.back() : nlohmann::json();
    }
    // The time covers the whole of frame(), including the copy of its record, but not the
    // hand-over to `record`. The output is overwritten on each call, with null if there was no
    // record, so a loop can reuse one variable without seeing an old value.
    double timed_ms(RoomCoord room, RoomCoord reach, float zoom, nlohmann::json* record = nullptr) {
        const auto start = Clock::now();
        nlohmann::json r = frame(room, reach, zoom);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (record != nullptr) *record = std::move(r);
        return ms;
    }
    engine::World& world() { return app_.world(); }

  private:
    engine::App app_;
};

// Somewhere whose reach + 1 leaves every room near (50, 50) behind.
constexpr RoomCoord kAway{5, 5};
// A reach counts rooms to each side, so (2, 2) spans 5 × 5 = 25 rooms, here 48 to 52 on both axes.
constexpr RoomCoord kCentre{50, 50};
constexpr RoomCoord kReach2{2, 2};

// A new Rooms in each iteration starts with empty mesh and material stores and empty room visuals.
// Building and destroying it happen while the timer is paused, so the timing holds just the first
// look at the centre.
void BM_ArrivalCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rooms = std::make_unique<Rooms>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rooms->frame(kCentre, kReach2, kIconZoom));
        state.PauseTiming();
        rooms.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArrivalCold)->Unit(benchmark::kMillisecond);

// The same arrival as the cold one, but with one Rooms object kept throughout, so whatever its
// caches hold from earlier visits can be reused.
void BM_ArrivalWarm(benchmark::State& state) {
    Rooms rooms;
    // Without this visit the first iteration would be a cold arrival.
    rooms.frame(kCentre, kReach2, kIconZoom);
    for (auto _ : state) {
        state.PauseTiming();
        // Leaves the centre so that its rooms have to be drawn again; otherwise the timed frame
        // would ask for the view already shown.
        rooms.frame(kAway, kReach2, kIconZoom);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rooms.frame(kCentre, kReach2, kIconZoom));
    }
}
BENCHMARK(BM_ArrivalWarm)->Unit(benchmark::kMillisecond);

// With reach 2 the step moves the view from columns 48–52 to 49–53, so a single column of five
// rooms, x = 53, comes in.
void BM_StepEast(benchmark::State& state) {
    Rooms rooms;
    rooms.frame(kCentre, kReach2, kIconZoom);
    // Visits the new column once, so that the timed steps find it warm.
    rooms.frame(RoomCoord{51, 50}, kReach2, kIconZoom);
    for (auto _ : state) {
        state.PauseTiming();
        // Going straight back from 51 to 50 would not do: column 53 lies within reach + 1 of the
        // centre and could stay. The detour leaves it behind, so the timed step has to bring it in
        // again.
        rooms.frame(kAway, kReach2, kIconZoom);
        rooms.frame(kCentre, kReach2, kIconZoom);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rooms.frame(RoomCoord{51, 50}, kReach2, kIconZoom));
    }
}
BENCHMARK(BM_StepEast)->Unit(benchmark::kMillisecond);

// The first flat frame after reach 6 was drawn with icons (120 rooms, warm), beside the grass stages of
// the same 120 rooms; the second flat frame (49 rooms) is reported as a counter.
void BM_FlatReach6(benchmark::State& state) {
    constexpr RoomCoord kReach6{6, 6};
    Rooms rooms;
    // Reach 6 spans 13 × 13 = 169 rooms. One icon frame and two flat frames, 120 rooms and then
    // the other 49, draw all of them both ways before the measurement.
    rooms.frame(kCentre, kReach6, kIconZoom);
    rooms.frame(kCentre, kReach6, kFlatZoom);
    rooms.frame(kCentre, kReach6, kFlatZoom);
    double ours = 0.0, anchor = 0.0, second = 0.0;
    std::size_t built = 0;
    // The benchmark's own time adds up the first flat frame, the grass anchor and the second flat
    // frame. The counters separate them, as each part is clocked on its own.
    for (auto _ : state) {
        state.PauseTiming();
        // Back to icons, so that the next flat frame again has all 169 rooms to convert.
        rooms.frame(kCentre, kReach6, kIconZoom);
        state.ResumeTiming();
        nlohmann::json record;
        ours += rooms.timed_ms(kCentre, kReach6, kFlatZoom, &record);
        state.PauseTiming();
        // value() falls back to 0 for an absent key but throws on a null record, so this frame
        // must have reported one.
        built = record.value("rooms_drawn", 0);
        // The same rooms in the same order: the flat rooms drawn so far, nearest first.
        std::vector<RoomCoord> flat_rooms;
        // This has to be read before the second flat frame, which would add its 49 rooms to the
        // list and make the anchor do more work than the frame it is compared with.
        for (const auto& [room, drawn] : rooms.world().resource<RoomVisuals>()->rooms)
            if (!drawn.icons) flat_rooms.push_back(room);
        state.ResumeTiming();
        const auto start = Clock::now();
        for (const RoomCoord r : flat_rooms)
            benchmark::DoNotOptimize(zandrel_subzandrel::map::room_grass_around(
                static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y), 8));
        anchor += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        second += rooms.timed_ms(kCentre, kReach6, kFlatZoom);
    }
    // report_ratio takes totals and divides by the iterations itself, while `second` is divided
    // here. The room count is that of the last iteration.
    report_ratio(state, "frame_ms", ours, "grass_ms", anchor, 3.0);
    state.counters["rooms"] = static_cast<double>(built);
    state.counters["second_frame_ms"] = second / static_cast<double>(state.iterations());
    state.counters["target_frame_ms"] = 4.0;
}
BENCHMARK(BM_FlatReach6)->Unit(benchmark::kMillisecond);

// The (23, 22) sweep in the flat level, 120 rooms a frame, then the collapse back to (2, 2).
struct Sweep {
    // Records in frame order; that of the collapse, if there is one, comes last.
    std::vector<nlohmann::json> records;
    double sweep_ms = 0.0;
    double collapse_ms = 0.0;
    std::size_t frames = 0;
};

// Asks for the same wide view until no rooms are pending, then narrows the reach. The wide view
// spans up to 47 × 45 = 2,115 rooms, so at 120 a frame a sweep from nothing takes about 18 frames.
// The caller decides what is already drawn at the start.
Sweep sweep(Rooms& rooms) {
    constexpr RoomCoord kWide{23, 22};
    Sweep out;
    nlohmann::json record;
    do {
        out.sweep_ms += rooms.timed_ms(kCentre, kWide, kFlatZoom, &record);
        if (!record.is_null()) out.records.push_back(record);
        ++out.frames;
    } while (!record.is_null() && record.value("pending", false));
    out.collapse_ms = rooms.timed_ms(kCentre, kReach2, kFlatZoom, &record);
    if (!record.is_null()) out.records.push_back(record);
    return out;
}

void BM_WideSweepAndCollapse(benchmark::State& state) {
    Rooms rooms;
    // The first sweep fills the caches and is not counted; the move away then gives the first
    // iteration the same start as the later ones.
    sweep(rooms);
    rooms.frame(kAway, kReach2, kFlatZoom);
    double sweep_ms = 0.0, collapse_ms = 0.0;
    std::size_t frames = 0, removed = 0;
    for (auto _ : state) {
        const Sweep s = sweep(rooms);
        sweep_ms += s.sweep_ms;
        collapse_ms += s.collapse_ms;
        frames = s.frames;
        // Reads the collapse through its place at the end of the list. The list must not be empty,
        // and without a collapse record this would be the last sweep frame's figure.
        removed = s.records.back().value("entities_removed", std::size_t{0});
        state.PauseTiming();
        // Clears the centre outside the timing, or the next sweep would start with the rooms the
        // collapse kept.
        rooms.frame(kAway, kReach2, kFlatZoom);
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["sweep_ms"] = sweep_ms / n;
    state.counters["sweep_frames"] = static_cast<double>(frames);
    state.counters["collapse_ms"] = collapse_ms / n;
    state.counters["collapse_despawned"] = static_cast<double>(removed);
}
BENCHMARK(BM_WideSweepAndCollapse)->Unit(benchmark::kMillisecond);

// Counts the elements in use, without spare vector capacity or the Mesh object itself. The [0]
// inside sizeof is not evaluated, so an empty array is fine and adds 0.
std::size_t cpu_bytes(const engine::Mesh& m) {
    return m.positions.size() * sizeof(m.positions[0]) + m.uvs.size() * sizeof(m.uvs[0]) +
           m.colours.size() * sizeof(m.colours[0]) + m.indices.size() * sizeof(m.indices[0]);
}

// The scripted sequence once, printing each "rooms" record and then what the caches hold.
void BM_ScriptedRecords(benchmark::State& state) {
    for (auto _ : state) {
        Rooms rooms;
        std::vector<nlohmann::json> records;
        // Frames that reported nothing are left out, so a printed line's position need not match
        // the frame's number.
        const auto keep = [&records](nlohmann::json r) {
            if (!r.is_null()) records.push_back(std::move(r));
        };
        // The order matters, as each frame builds on the ones before: cold arrival, leaving, warm
        // arrival, a step east, reach 6 with icons, then the two flat frames.
        keep(rooms.frame(kCentre, kReach2, kIconZoom));
        keep(rooms.frame(kAway, kReach2, kIconZoom));
        keep(rooms.frame(kCentre, kReach2, kIconZoom));
        keep(rooms.frame(RoomCoord{51, 50}, kReach2, kIconZoom));
        keep(rooms.frame(kCentre, RoomCoord{6, 6}, kIconZoom));
        keep(rooms.frame(kCentre, RoomCoord{6, 6}, kFlatZoom));
        keep(rooms.frame(kCentre, RoomCoord{6, 6}, kFlatZoom));
        // Unlike in the timed sweep, the rooms within reach 6 are already flat here, so fewer
        // remain to be drawn.
        const Sweep s = sweep(rooms);
        records.insert(records.end(), s.records.begin(), s.records.end());
        for (const auto& r : records) std::printf("rooms %s\n", r.dump().c_str());
        const RoomVisuals& v = *rooms.world().resource<RoomVisuals>();
        std::size_t meshes = 0, bytes = 0;
        // The stores are measured after the collapse to reach 2, so the totals include meshes
        // still held for rooms that are no longer shown.
        rooms.world().resource<engine::AssetStore<engine::Mesh>>()->for_each(
            [&](const engine::AssetId&, const engine::Mesh& m) {
                ++meshes;
                bytes += cpu_bytes(m);
            });
        std::printf(
            "cached: %zu meshes, %zu CPU bytes; %zu grounds, %zu templates, %zu flat layouts, %zu icons\n",
            meshes, bytes, v.grounds.size(), v.templates.size(), v.flat_meshes.size(), v.icons.size());
        state.counters["meshes"] = static_cast<double>(meshes);
        state.counters["mesh_cpu_bytes"] = static_cast<double>(bytes);
    }
}
// One iteration keeps the records from being printed again, and lets the counters stand without
// dividing.
BENCHMARK(BM_ScriptedRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
