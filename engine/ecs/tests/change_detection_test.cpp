// Change detection per system registration: first run sees everything, a system's own writes are excluded,
// set_if_different with an equal value leaves no mark, and two registrations of one function keep two
// memories.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Position {
    int x = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Counts {
    std::vector<int> changed;  // one entry per run of the counting systems, in run order
    std::vector<int> added;
};

// Counts the changed and added positions it sees, then touches every position itself.
void count_then_touch(engine::Query<engine::Entity, engine::Changed<Position>> changed,
                      engine::Query<engine::Entity, engine::Added<Position>> added,
                      engine::Query<engine::Mut<Position>> all, engine::ResMut<Counts> counts) {
    counts->changed.push_back(static_cast<int>(changed.count()));
    counts->added.push_back(static_cast<int>(added.count()));
    for (auto [p] : all) p->x += 1;
}

void count_changed(engine::Query<engine::Entity, engine::Changed<Position>> changed,
                   engine::ResMut<Counts> counts) {
    counts->changed.push_back(static_cast<int>(changed.count()));
}

class ChangeDetection : public ::testing::Test {
  protected:
    void SetUp() override {
        app.init_resource<Counts>();
        for (int i = 0; i < 3; ++i) entities.push_back(app.world().spawn_with(Position{i}));
    }
    Counts& counts() { return *app.world().resource<Counts>(); }
    void step() { app.update_by(engine::Duration{0}); }

    engine::App app;
    std::vector<engine::Entity> entities;
};

TEST_F(ChangeDetection, FirstRunSeesEverythingAndOwnWritesAreExcluded) {
    app.add_systems(engine::Update, count_then_touch);
    step();
    step();
    ASSERT_TRUE(app.world().get_mut<Position>(entities[1]));
    app.world().get_mut<Position>(entities[1])->x = 40;  // a write from outside the system
    app.world().spawn_with(Position{9});
    step();
    EXPECT_EQ(counts().changed, (std::vector<int>{3, 0, 2}));
    EXPECT_EQ(counts().added, (std::vector<int>{3, 0, 1}));
}

TEST_F(ChangeDetection, WritesOfOtherSystemsAreSeenOnTheNextRun) {
    app.add_systems(engine::Update, engine::chain(count_changed, [](engine::Query<engine::Mut<Position>> q) {
                        for (auto [p] : q)
                            if (p.get().x == 0) p->x = 5;
                    }));
    step();
    step();
    step();
    EXPECT_EQ(counts().changed, (std::vector<int>{3, 1, 0}));
}

TEST_F(ChangeDetection, WriteIfDifferentLeavesNoMarkForAnEqualValue) {
    struct Case {
        int written;
        int changed_seen;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 1}}) {
        engine::App local;
        local.init_resource<Counts>();
        const engine::Entity e = local.world().spawn_with(Position{1});
        local.add_systems(
            engine::Update,
            engine::chain(count_changed, [written = c.written](engine::Query<engine::Mut<Position>> q) {
                for (auto [p] : q) p.set_if_different(Position{written});
            }));
        local.update_by(engine::Duration{0});
        local.update_by(engine::Duration{0});
        EXPECT_EQ(local.world().resource<Counts>()->changed.back(), c.changed_seen) << "wrote " << c.written;
        EXPECT_EQ(local.world().get<Position>(e)->x, c.written);
    }
}

TEST_F(ChangeDetection, TwoRegistrationsOfOneFunctionKeepSeparateMemories) {
    struct Frame {
        int number = 0;
    };
    app.init_resource<Frame>();
    app.add_systems(engine::First, [](engine::ResMut<Frame> f) { ++f->number; });
    app.add_systems(engine::Update, count_changed);
    // The second registration first runs in frame 3: it must see everything, not the first one's memory.
    app.add_systems(engine::PostUpdate, engine::system(count_changed).run_if([](engine::Res<Frame> f) {
        return f->number >= 3;
    }));
    step();
    step();
    step();
    step();
    EXPECT_EQ(counts().changed, (std::vector<int>{3, 0, 0, 3, 0, 0}));
}

}  // namespace
