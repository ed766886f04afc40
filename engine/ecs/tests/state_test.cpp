// State transitions: the initial OnEnter at start-up, OnExit before OnEnter, at most one per frame.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives an app frame by frame with zero-length updates and reads back a journal of what ran.
// Systems made by note() are attached to the enter and exit schedules of both states and to
// Update, and they append the event with the state value visible at that moment. A test requests a
// change either through Request, which a system forwards during Update, or by setting NextState
// directly between frames. The two routes differ in timing: the first takes effect one frame
// later.
enum class Screen { Selection, InGame };

struct Journal {
    std::vector<std::string> lines;
};

std::string screen_name(Screen s) { return s == Screen::Selection ? "Selection" : "InGame"; }

// Logs the event together with the state value the systems see while it runs.
auto note(const std::string& what) {
    return [what](engine::Res<engine::State<Screen>> state, engine::ResMut<Journal> journal) {
        journal->lines.push_back(what + " @" + screen_name(state->get()));
    };
}

// Lets a test plant a request from outside that is then raised by a system in the middle of a
// frame.
struct Request {
    std::optional<Screen> next;
};

void request_next(engine::ResMut<Request> request, engine::ResMut<engine::NextState<Screen>> next) {
    if (request.get().next) next->set(*request->next);
    // Cleared on each run, so a planted request is forwarded once and not repeated in later
    // frames.
    request.unmarked().next.reset();
}

void build(engine::App& app) {
    app.init_resource<Journal>();
    app.init_resource<Request>();
    app.init_state<Screen>();
    app.add_systems(engine::OnEnter(Screen::Selection), note("enter Selection"));
    app.add_systems(engine::OnExit(Screen::Selection), note("exit Selection"));
    app.add_systems(engine::OnEnter(Screen::InGame), note("enter InGame"));
    app.add_systems(engine::OnExit(Screen::InGame), note("exit InGame"));
    app.add_systems(engine::Update, request_next);
    // Logs only in frames whose Update sees InGame, which shows whether a transition was complete
    // before Update ran.
    app.add_systems(engine::Update, engine::system(note("frame")).run_if(engine::in_state(Screen::InGame)));
}

class States : public ::testing::Test {
  protected:
    void SetUp() override { build(app); }
    engine::App app;
};

// Empties the journal while returning it, so the next assertion sees only lines logged since this
// call. Calling it and dropping the result discards the start-up lines.
std::vector<std::string> take(engine::App& app) {
    return std::exchange(app.world().resource<Journal>()->lines, {});
}

TEST_F(States, InitialEnterRunsOnceAtStartUp) {
    EXPECT_TRUE(take(app).empty()) << "nothing runs before the first update";
    app.update_by(engine::Duration{0});
    // The second frame would add another enter line if the initial OnEnter were repeated.
    app.update_by(engine::Duration{0});
    EXPECT_EQ(take(app), std::vector<std::string>{"enter Selection @Selection"});
}

TEST_F(States, ExitRunsBeforeEnterAndTheValueChangesBetweenThem) {
    app.update_by(engine::Duration{0});
    take(app);
    app.world().resource<Request>()->next = Screen::InGame;
    app.update_by(engine::Duration{0});  // requested in Update: applied in the next frame's StateTransition
    EXPECT_TRUE(take(app).empty());
    app.update_by(engine::Duration{0});
    EXPECT_EQ(take(app), (std::vector<std::string>{"exit Selection @Selection", "enter InGame @InGame",
                                                   "frame @InGame"}));
}

TEST_F(States, AtMostOneTransitionPerFrame) {
    // OnEnter(InGame) asks straight back for Selection: that waits for the next frame.
    app.add_systems(engine::OnEnter(Screen::InGame),
                    [](engine::ResMut<engine::NextState<Screen>> next) { next->set(Screen::Selection); });
    // Set before the first frame, so the initial enter and a real transition both fall into that
    // frame, in that order.
    app.world().resource<engine::NextState<Screen>>()->set(Screen::InGame);
    app.update_by(engine::Duration{0});
    EXPECT_EQ(take(app), (std::vector<std::string>{"enter Selection @Selection", "exit Selection @Selection",
                                                   "enter InGame @InGame", "frame @InGame"}));
    // The request for Selection made inside OnEnter(InGame) is pending here, yet the state has not
    // moved.
    EXPECT_EQ(app.world().resource<engine::State<Screen>>()->get(), Screen::InGame);
    app.update_by(engine::Duration{0});
    // No "frame" line: by the time Update runs, the state is Selection again and the run condition
    // fails.
    EXPECT_EQ(take(app), (std::vector<std::string>{"exit InGame @InGame", "enter Selection @Selection"}));
    // Asking for the current value is no transition.
    app.world().resource<engine::NextState<Screen>>()->set(Screen::Selection);
    app.update_by(engine::Duration{0});
    EXPECT_TRUE(take(app).empty());
}

}  // namespace
