// Messages: every reader registration sees each message once; messages last two frames, then drop; a
// message written in a fixed tick is read in that same tick.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Ping {
    int id = 0;
};

struct Frame {
    int number = 0;
};

struct Seen {
    std::vector<std::string> lines;
};

void count_frame(engine::ResMut<Frame> frame) { ++frame->number; }

// Writes one Ping in frame 1 only.
void write_once(engine::Res<Frame> frame, engine::MessageWriter<Ping> writer) {
    if (frame->number == 1) writer.write(Ping{7});
}

// Returns a fresh system function that logs each message with its reader's name and the frame
// number, so the tests can check who read what, when, and in which order.
auto reader(const std::string& who) {
    return [who](engine::MessageReader<Ping> pings, engine::Res<Frame> frame, engine::ResMut<Seen> seen) {
        for (const Ping& p : pings.read())
            seen->lines.push_back(who + " got " + std::to_string(p.id) + " in frame " +
                                  std::to_string(frame->number));
    };
}

// The frame counter is raised in First, ahead of the other schedules used here, so the first
// update is frame 1 and write_once fires in it.
void base(engine::App& app) {
    app.add_message<Ping>();
    app.add_message<Ping>();  // registering again changes nothing
    app.init_resource<Frame>();
    app.init_resource<Seen>();
    app.add_systems(engine::First, count_frame);
    app.add_systems(engine::Update, write_once);
}

// Both registrations share one callable, so two "same" lines show that the read position belongs
// to the registration and not to the function.
TEST(Messages, EachReaderRegistrationSeesEachMessageOnce) {
    engine::App app;
    base(app);
    const auto same = reader("same");
    app.add_systems(engine::Update, engine::system(same).after(write_once));
    app.add_systems(engine::Update, engine::system(same).after(write_once));  // its own cursor
    app.add_systems(engine::PostUpdate, reader("later schedule"));
    // Frames 2 to 4 would add more lines if a reader saw the message again.
    for (int i = 0; i < 4; ++i) app.update_by(engine::Duration{0});
    EXPECT_EQ(app.world().resource<Seen>()->lines,
              (std::vector<std::string>{"same got 7 in frame 1", "same got 7 in frame 1",
                                        "later schedule got 7 in frame 1"}));
}

// The message is written in frame 1 during Update, after that frame's PreUpdate. A reader starting
// in frame 1 therefore finds nothing at first and gets it in frame 2, one starting in frame 2
// still gets it, and one starting in frame 3 is too late.
TEST(Messages, LiveThroughTheNextFrameThenDrop) {
    struct Case {
        int reader_starts_in_frame;
        std::vector<std::string> expected;
    };
    for (const Case& c :
         {Case{1, {"late got 7 in frame 2"}}, Case{2, {"late got 7 in frame 2"}}, Case{3, {}}}) {
        engine::App app;
        base(app);
        // A reader that runs before the writer in each frame (PreUpdate), first from the given frame on.
        const int start = c.reader_starts_in_frame;
        app.add_systems(engine::PreUpdate,
                        engine::system(reader("late")).run_if([start](engine::Res<Frame> f) {
                            return f->number >= start;
                        }));
        // Five frames leave room for a repeated or late delivery to show up.
        for (int i = 0; i < 5; ++i) app.update_by(engine::Duration{0});
        EXPECT_EQ(app.world().resource<Seen>()->lines, c.expected) << "reader from frame " << start;
    }
}

// No reader is registered, so dropping cannot depend on messages being read: 200 are written over
// 100 frames and 4 remain.
TEST(Messages, UnreadMessagesDoNotPileUp) {
    engine::App app;
    app.add_message<Ping>();
    app.add_systems(engine::Update, [](engine::MessageWriter<Ping> w) {
        w.write(Ping{1});
        w.write(Ping{2});
    });
    for (int i = 0; i < 100; ++i) app.update_by(engine::Duration{0});
    EXPECT_EQ(app.world().messages<Ping>()->size(), 4u) << "two frames of two messages";
}

// Several ticks can fall in one frame, so the test pairs the tick stored in each message with the
// tick at which it was read.
TEST(Messages, WrittenAndReadWithinOneFixedTick) {
    struct Pairs {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> written_read;
    };
    engine::App app;
    app.add_message<Ping>();
    app.init_resource<Pairs>();
    app.add_systems(engine::FixedUpdate, [](engine::Res<engine::FixedTime> t, engine::MessageWriter<Ping> w) {
        // The message id is the tick number at the time of writing.
        w.write(Ping{static_cast<int>(t->tick_count())});
    });
    app.add_systems(engine::FixedPostUpdate, [](engine::Res<engine::FixedTime> t,
                                                engine::MessageReader<Ping> r, engine::ResMut<Pairs> p) {
        for (const Ping& ping : r.read())
            p->written_read.emplace_back(static_cast<std::uint64_t>(ping.id), t->tick_count());
    });
    for (int i = 0; i < 10; ++i) app.update_by(std::chrono::milliseconds(50));  // 2 or 3 ticks per frame
    const auto& pairs = app.world().resource<Pairs>()->written_read;
    // One message per tick, each read once, gives as many pairs as ticks; a lost or repeated
    // message changes the size.
    ASSERT_EQ(pairs.size(), app.world().resource<engine::FixedTime>()->tick_count());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Pair 0 holds tick 1, as the counter has already been raised when FixedUpdate runs.
        EXPECT_EQ(pairs[i].first, i + 1);
        EXPECT_EQ(pairs[i].second, i + 1) << "read in the tick it was written in";
    }
}

// The missing message type makes SystemBase::run skip the system before its body is entered.
TEST(Messages, ReaderOfAnUnregisteredMessageIsSkippedWithAnError) {
    struct Unregistered {};
    engine::App app;
    int runs = 0;
    app.add_systems(engine::Update, [&runs](engine::MessageReader<Unregistered>) { ++runs; });
    engine::log::Capture capture;
    app.update_by(engine::Duration{0});
    // A second frame checks that the error is not logged again while the type stays missing.
    app.update_by(engine::Duration{0});
    EXPECT_EQ(runs, 0);
    // Counts records of every level, so an extra warning would fail the test as well.
    EXPECT_EQ(capture.records().size(), 1u);
    EXPECT_TRUE(capture.contains(engine::log::Level::Error, "Unregistered"));
}

}  // namespace
