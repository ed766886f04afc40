// Frame statistics on a stepped clock: the meter's arithmetic, the counter's text, and the records that
// reach the telemetry file from a headless app.
#include <SDL.h>
#include <gtest/gtest.h>
#include <optional>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/temp_dir.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"
#include "zandrel_client/subzandrel/view.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zandrel_client::frame_stats::FrameMeter;

// Each row gets a fresh meter, so a single frame far below the one-second interval can be checked
// for its bucket and its hitch flag without a report clearing the buckets first.
TEST(FrameMeter, SortsFramesIntoBucketsAndReportsOncePerInterval) {
    struct Case {
        // Milliseconds for readability; measure() takes seconds, hence the division by 1000 below.
        // The rows sit close to the bucket edges: 58 ms is still bucket 2 and 58.5 ms is bucket 3.
        float ms;
        std::uint32_t bucket;
        // A hitch starts at 100 ms inclusive and does not follow the bucket: 99.9 ms shares bucket
        // 3 with 100 ms but is no hitch.
        bool hitch;
    };
    for (const Case& c :
         {Case{0.0f, 0, false}, Case{25.0f, 0, false}, Case{42.0f, 1, false}, Case{58.0f, 2, false},
          Case{58.5f, 3, false}, Case{99.9f, 3, false}, Case{100.0f, 3, true}}) {
        FrameMeter meter;
        const auto frame = meter.measure(c.ms / 1000.0f);
        EXPECT_EQ(frame.hitch, c.hitch) << c.ms;
        EXPECT_EQ(meter.buckets[c.bucket], 1u) << c.ms;
        EXPECT_FALSE(frame.report) << c.ms;
    }

    // Long frames: a report every third one, the time beyond the interval not carried over.
    FrameMeter meter;
    std::vector<int> reported;
    // Three frames of 0.4 s make 1.2 s and pass the interval. If the spare 0.2 s were kept, the
    // second report would come around frame 5; starting again from zero puts it at frame 6.
    for (int i = 1; i <= 7; ++i)
        if (meter.measure(0.4f).report) reported.push_back(i);
    EXPECT_EQ(reported, (std::vector<int>{3, 6}));

    // Frames that are not finite or negative fill a bucket only; they still leave with the next report.
    FrameMeter odd;
    odd.measure(std::nanf(""));
    odd.measure(-0.01f);
    odd.measure(0.0f);
    // Of the three frames so far only the 0 s one is counted. NaN must stay out of the sum in
    // particular, because adding it once would make elapsed NaN and no later comparison with the
    // interval could succeed.
    EXPECT_EQ(odd.frame_count, 1u);
    EXPECT_EQ(odd.elapsed, 0.0f);
    odd.measure(0.25f);
    const auto report = odd.measure(0.75f).report;
    // The report is optional, so the test has to stop here before the checks below dereference an
    // empty one.
    ASSERT_TRUE(report);
    // The counted frames are 0, 0.25 and 0.75 s: three frames in exactly 1 s, hence 3 fps, an
    // average of 333.3 ms and a worst of 750 ms.
    EXPECT_EQ(report->frames, 3u);
    EXPECT_EQ(report->fps, 3.0f);
    EXPECT_EQ(report->average_ms, (1.0f / 3.0f) * 1000.0f);
    EXPECT_EQ(report->worst_ms, 750.0f);
    // The buckets hold five frames although only three are counted. The 0 s frame is in the first
    // and the 250 and 750 ms frames are in the last, so the NaN and the negative frame fall one
    // into each.
    EXPECT_EQ(report->buckets, (std::array<std::uint32_t, 4>{2, 0, 0, 3}));
    // A report takes the buckets with it, and the next interval starts with all four at zero.
    EXPECT_EQ(odd.buckets, (std::array<std::uint32_t, 4>{}));
}

TEST(FrameCounterText, RoundsHalvesToEven) {
    using zandrel_client::frame_stats::counter_text;
    EXPECT_EQ(counter_text(60.0f, 16.666668f, 250'000), "60 fps  16.7 ms  0.25M tris");
    // All three numbers are exact ties in binary: 2.5, 16.25 and 0.125 million. Each goes to the
    // even digit, giving 2, 16.2 and 0.12, where rounding halves up would give 3, 16.3 and 0.13.
    EXPECT_EQ(counter_text(2.5f, 16.25f, 125'000), "2 fps  16.2 ms  0.12M tris");
    // 3.5 is a tie again and goes up to the even 4. 0.05f is no tie, since the nearest float lies
    // slightly above 0.05, so it becomes 0.1.
    EXPECT_EQ(counter_text(3.5f, 0.05f, 0), "4 fps  0.1 ms  0.00M tris");
}

// A headless app with the plugin, its telemetry in a fresh directory, the wall clock at 5 s.
struct FrameStatsFixture : ::testing::Test {
    std::optional<engine::TemporaryDirectory> scratch_;  // removed with the fixture
    fs::path dir;
    // Stands in for the process environment. The plugin receives its lookup in build(), so a test
    // sets its variables before calling that.
    std::map<std::string, std::string> env;
    engine::App app;

    void SetUp() override {
        auto made = engine::TemporaryDirectory::create("quillmere-frames-");
        ASSERT_TRUE(made.has_value());
        scratch_.emplace(std::move(*made));
        dir = scratch_->path();
        // The plugin puts its file in a "telemetry" directory below this path, which is where
        // lines() looks for it.
        env["ZANDREL_LOG_DIR"] = dir.string();
    }

    // Leaving the window out gives an app in which the plugin finds no present mode or scale
    // factor to record. A failed ASSERT in here ends only this helper, not the test that called
    // it.
    void build(bool with_window = true) {
        if (with_window) {
            engine::WindowPlugin window;
            window.headless = true;
            ASSERT_TRUE(window.try_build(app));
        }
        zandrel_client::frame_stats::FrameStatsPlugin plugin;
        // Names missing from the map come back as nullopt, so variables set on the machine that
        // runs the tests cannot leak into the records.
        plugin.env = [this](std::string_view name) -> std::optional<std::string> {
            const auto found = env.find(std::string(name));
            if (found == env.end()) return std::nullopt;
            return found->second;
        };
        // A fixed wall clock makes whole lines comparable: 5 s appears as "t_ms":5000 in the
        // records and, together with the pid 42, in the file name client-5-42.jsonl.
        plugin.sources.clock = [] { return std::chrono::system_clock::time_point{std::chrono::seconds{5}}; };
        plugin.sources.pid = 42;
        plugin.build(app);
    }
    // Steps the app by milliseconds given as nanoseconds: 250 becomes 250,000,000. The frame time
    // comes from this step and not from the wall clock, which stands still.
    void frame(double ms) { app.update_by(engine::Duration{static_cast<std::int64_t>(ms * 1e6)}); }
    // Reads the file afresh on each call, so it shows what has reached the disk so far. A file
    // that does not exist gives an empty list, because the first getline fails.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::ifstream in(dir / "telemetry" / "client-5-42.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<json> records(std::string_view kind) {
        std::vector<json> out;
        for (const std::string& line : lines()) {
            // A line that is not valid JSON throws here and fails the test. The copy is not const,
            // so a record without a "kind" yields null, which matches no name, instead of an
            // error.
            json j = json::parse(line);
            if (j["kind"] == kind) out.push_back(j);
        }
        return out;
    }
    void key(engine::KeyCode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        // The key code's number is used directly as the SDL scancode, so the two enumerations have
        // to agree for the keys used here.
        e.key.keysym.scancode = static_cast<SDL_Scancode>(code);
        engine::push_event(app.world(), e);
    }
    std::pair<std::string, engine::Visibility> counter() {
        // Returns at the first match, as one counter is expected. Without a counter entity the
        // text is empty, which no expectation in these tests accepts.
        for (auto [text, visibility] :
             app.world()
                 .query<const engine::ui::UiText&, const engine::Visibility&,
                        engine::With<zandrel_client::frame_stats::FrameCounterText>>())
            return {text.text, visibility};
        return {};
    }
};

TEST_F(FrameStatsFixture, RunRecordComesFirstWithTheWindowAndSettings) {
    env["ZANDREL_RUN_LABEL"] = "nightly";
    build();
    frame(0);
    // front() on an empty vector is undefined, so the test stops here if no file was written.
    ASSERT_FALSE(lines().empty());
    // The JSON library keeps object keys sorted, which makes the text stable whatever order the
    // fields are set in. The long fraction is the float 0.67 widened to double.
    EXPECT_EQ(lines().front(),
              R"({"ground_scale":0.6700000166893005,"kind":"run","label":"nightly","msaa":"Sample4",)"
              R"("present_mode":"AutoVsync","scale_factor":1.0,"t_ms":5000})");
    EXPECT_EQ(counter(),
              (std::pair<std::string, engine::Visibility>{"-- fps", engine::Visibility::Inherited}));
}

TEST_F(FrameStatsFixture, RunRecordNullsWhatItCannotRead) {
    // A lone 0xff byte is not valid UTF-8, and the JSON library by default throws when asked to
    // write such a string. The record therefore carries null for the label and keeps its other
    // fields.
    env["ZANDREL_RUN_LABEL"] = "\xff";
    env["ZANDREL_MSAA"] = "off";
    env["ZANDREL_GROUND_SCALE"] = "0.5";
    build(false);
    frame(0);
    EXPECT_EQ(lines().front(),
              R"({"ground_scale":0.5,"kind":"run","label":null,"msaa":"Off","present_mode":null,)"
              R"("scale_factor":null,"t_ms":5000})");
}

TEST_F(FrameStatsFixture, FramesRecordsCountVisibleTrianglesAndFollowTheWindow) {
    build();
    auto& world = app.world();
    world.spawn_with(zandrel_client::frame_stats::DrawnTriangles{100'000},
                     engine::VisibilityState{true, true});
    world.spawn_with(zandrel_client::frame_stats::DrawnTriangles{150'000},
                     engine::VisibilityState{true, true});
    // The second flag is false, so these 7 triangles must not be counted; the total below is
    // 100,000 + 150,000.
    world.spawn_with(zandrel_client::frame_stats::DrawnTriangles{7}, engine::VisibilityState{true, false});
    frame(0);
    for (int i = 0; i < 3; ++i) frame(250);
    // Minimising before the fourth 250 ms frame, the one that completes the second, lets the
    // report show the window's newest state: occluded, though still focused.
    SDL_Event hidden{};
    hidden.type = SDL_WINDOWEVENT;
    hidden.window.event = SDL_WINDOWEVENT_MINIMIZED;
    engine::push_event(world, hidden);
    frame(250);

    auto frames = records("frames");
    ASSERT_EQ(frames.size(), 1u);
    json& f = frames[0];
    // 0 + 4 × 250 ms is exactly 1 s over five frames, hence 5 fps and an average of 200 ms.
    EXPECT_EQ(f["frames"], 5);  // the first frame's 0 s counts too
    EXPECT_EQ(f["fps"], 5.0);
    EXPECT_EQ(f["average_ms"], 200.0);
    EXPECT_EQ(f["worst_ms"], 250.0);
    EXPECT_EQ(f["frame_buckets"], json::parse("[1,0,0,4]"));
    EXPECT_EQ(f["grid_triangles"], 250'000);
    EXPECT_EQ(f["window_px"], json::parse("[1024,640]"));
    EXPECT_EQ(f["focused"], true);
    EXPECT_EQ(f["occluded"], true);
    EXPECT_EQ(f["meshes"], 0);
    EXPECT_EQ(f["materials"], 0);
    // A lower bound, because plugins may spawn entities of their own: the three above and the
    // counter's are certain.
    EXPECT_GE(f["entities"].get<int>(), 4);
    for (const char* absent : {"pixels_per_tile", "trees_far", "subworld"})
        EXPECT_TRUE(f[absent].is_null()) << absent;
    EXPECT_EQ(counter().first, "5 fps  200.0 ms  0.25M tris");
    // Every 250 ms frame is at or over the 100 ms limit and writes its own hitch record at once;
    // the 0 s frame writes none.
    EXPECT_EQ(records("hitch").size(), 4u);

    // With the view's resources: the infinite zoom before framing is null, the subworld by name.
    zandrel_client::subzandrel::ActiveView view;
    view.subworld = zandrel_world_data::subworld::SubworldId{1};
    world.insert_resource(view);
    world.insert_resource(zandrel_client::subzandrel::ViewZoom{});
    // One 1000 ms frame fills the interval alone, so each of the two steps here adds one frames
    // record and brings the total to three.
    frame(1000);
    world.insert_resource(zandrel_client::subzandrel::ViewZoom{48.0f, true, false});
    frame(1000);
    frames = records("frames");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[1]["pixels_per_tile"].is_null());
    EXPECT_EQ(frames[1]["trees_far"], false);
    EXPECT_EQ(frames[1]["subworld"], "SubworldId(1)");
    EXPECT_EQ(frames[2]["pixels_per_tile"], 48.0);
    EXPECT_EQ(frames[2]["trees_far"], true);
    EXPECT_EQ(frames[2]["occluded"], true);  // no message since: the flag holds
}

TEST_F(FrameStatsFixture, F3TogglesTheCounterAtTheNextReport) {
    build();
    frame(0);
    struct Case {
        int presses;
        engine::Visibility after;
    };
    // The rows build on each other. One press hides the counter, two presses cancel out and leave
    // it hidden, and one more brings it back.
    for (const Case& c : {Case{1, engine::Visibility::Hidden}, Case{2, engine::Visibility::Hidden},
                          Case{1, engine::Visibility::Inherited}}) {
        const engine::Visibility before = counter().second;
        for (int i = 0; i < c.presses; ++i) {
            key(engine::KeyCode::F3, true);
            frame(100);
            frame(100);  // held: no second press
            // The release needs a frame of its own, or the next key down would look like a key
            // that is still held.
            key(engine::KeyCode::F3, false);
            frame(100);
        }
        // Each press takes 300 ms, so even the row with two presses stays at 600 ms, below the
        // interval, and no report has applied the change yet.
        EXPECT_EQ(counter().second, before) << "changes only at a report";
        frame(1000);
        EXPECT_EQ(counter().second, c.after) << c.presses << " presses";
    }
}

TEST_F(FrameStatsFixture, TelemetryEventsGoToTheFileInOrderAndMayNameTheirKind) {
    using zandrel_client::frame_stats::TelemetryEvent;
    build();
    app.add_systems(engine::Update, engine::system([](engine::MessageWriter<TelemetryEvent> out) {
                        out.write({"rooms", json{{"built", 3}}});
                        // A "kind" inside the payload wins over the event's own name, so this line
                        // is written as "other" and not as "rooms".
                        out.write({"rooms", json{{"kind", "other"}}});
                    }));
    frame(0);
    const auto all = lines();
    // The run record and the two events. The frame lasted 0 s, so it adds neither a hitch nor a
    // frames record.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], R"({"built":3,"kind":"rooms","t_ms":5000})");
    EXPECT_EQ(all[2], R"({"kind":"other","t_ms":5000})");
}

TEST_F(FrameStatsFixture, WithoutAWriterNothingIsWrittenAndTheCounterStillWorks) {
    using zandrel_client::frame_stats::TelemetryEvent;
    // The log directory is set to a plain file. No directory can be created below a file, so the
    // plugin is left without a writer.
    std::ofstream(dir / "blocker") << "a file, not a directory";
    env["ZANDREL_LOG_DIR"] = (dir / "blocker").string();
    build();
    int written = 0;
    // The counter is captured by reference, so the app may be stepped only while this test body
    // runs.
    app.add_systems(engine::Update, engine::system([&written](engine::MessageWriter<TelemetryEvent> out) {
                        if (written++ < 3) out.write({"rooms", json(1)});
                    }));
    frame(0);
    frame(1000);
    // The 0 s and the 1000 ms frame make 2 fps and 500 ms on average: measuring and the counter's
    // text do not depend on the file.
    EXPECT_EQ(counter().first, "2 fps  500.0 ms  0.00M tris");
    EXPECT_FALSE(app.world().resource<zandrel_client::frame_stats::FrameTelemetry>()->writer);
    EXPECT_FALSE(fs::exists(dir / "blocker" / "telemetry"));
}

}  // namespace
