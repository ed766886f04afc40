// Schedule order: chains, cross-plugin edges, set chains, absent targets, cycles; and one run condition
// shared by a group of sets.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The bodies are empty because only the order is checked; the function names are what system_order
// reports.
void sys_a() {}
void sys_b() {}
void sys_c() {}
void sys_d() {}
void sys_e() {}
// Never registered; it serves as the target of edges that lead nowhere.
void sys_absent() {}

enum class Phase { Early, Late };
enum class Step { Gameplay, Collision, Resolution };

using Names = std::vector<std::string>;

// One setup with either the full expected order or a part of the expected error; a non-empty
// error_part selects the error branch.
struct OrderCase {
    const char* what;
    std::function<void(engine::App&)> setup;
    Names expected;          // empty when an error is expected
    std::string error_part;  // substring of the error, empty when an order is expected
};

struct FirstPlugin : engine::Plugin {
    void build(engine::App& app) const override {
        app.add_systems(engine::Update, engine::chain(engine::system<sys_a>(), engine::system<sys_b>()));
    }
};
// Refers to the other plugin's systems by function alone, which is enough to place sys_c inside a
// chain it did not create.
struct SecondPlugin : engine::Plugin {
    void build(engine::App& app) const override {
        app.add_systems(engine::Update, engine::system<sys_c>().after(sys_a).before(sys_b));
    }
};

// Each case builds its own app, and the order is read through system_order without running any
// frame.
TEST(ScheduleOrder, FollowsEdgesAndKeepsRegistrationOrderForTies) {
    using engine::system;
    const std::vector<OrderCase> cases = {
        {"registration order for unordered systems",
         [](engine::App& app) {
             app.add_systems(engine::Update, system<sys_c>());
             app.add_systems(engine::Update, engine::group(system<sys_a>(), system<sys_b>()));
         },
         {"sys_c", "sys_a", "sys_b"},
         ""},
        {"chain overrides registration order",
         [](engine::App& app) {
             app.add_systems(engine::Update, system<sys_d>());
             app.add_systems(engine::Update,
                             engine::chain(system<sys_c>(), system<sys_a>(), system<sys_b>()));
             // sys_d has no edges and was registered first, so it leads. sys_c has to wait for
             // sys_e although sys_e was registered last, and the rest of the chain follows sys_c.
             app.add_systems(engine::Update, system<sys_e>().before(sys_c));
         },
         {"sys_d", "sys_e", "sys_c", "sys_a", "sys_b"},
         ""},
        {"a later plugin inserts a system between another plugin's chain members",
         [](engine::App& app) { app.add_plugins(FirstPlugin{}, SecondPlugin{}); },
         {"sys_a", "sys_c", "sys_b"},
         ""},
        {"edges to an absent system or an empty set are ignored",
         [](engine::App& app) {
             // No system joins Phase::Late in this case, so neither edge constrains anything and
             // sys_b stays first by registration.
             app.add_systems(engine::Update, system<sys_b>().after(sys_absent).after(Phase::Late));
             app.add_systems(engine::Update, system<sys_a>().before(sys_absent));
         },
         {"sys_b", "sys_a"},
         ""},
        {"chained sets order their members",
         [](engine::App& app) {
             app.add_systems(engine::Update, system<sys_a>().in_set(Phase::Late));
             app.add_systems(engine::Update, system<sys_b>().in_set(Phase::Early));
             app.add_systems(engine::Update, system<sys_c>().in_set(Phase::Late));
             // sys_b moves ahead as the only member of Early, while sys_a and sys_c, both in Late,
             // keep their registration order.
             app.configure_sets(engine::Update, engine::chain(Phase::Early, Phase::Late));
         },
         {"sys_b", "sys_a", "sys_c"},
         ""},
        {"a set placed between two members of another set's chain",
         [](engine::App& app) {
             app.add_systems(engine::Update, system<sys_e>().in_set(Step::Resolution));
             app.add_systems(
                 engine::Update,
                 engine::chain(system<sys_a>(), system<sys_b>(), system<sys_c>()).in_set(Step::Gameplay));
             app.add_systems(engine::Update, system<sys_d>().in_set(Step::Collision));
             // The edges name single systems, not the Gameplay set, so sys_d can sit between sys_b
             // and sys_c although both belong to that set.
             app.configure_sets(engine::Update, engine::set(Step::Collision).after(sys_b).before(sys_c));
             // Waits for all of Gameplay, which puts sys_e last even though it was registered
             // first.
             app.configure_sets(engine::Update, engine::set(Step::Resolution).after(Step::Gameplay));
         },
         {"sys_a", "sys_b", "sys_d", "sys_c", "sys_e"},
         ""},
        {"two systems ordered against each other",
         [](engine::App& app) {
             // sys_c takes no part in the cycle, yet the result is an error for the whole schedule
             // and not a partial order.
             app.add_systems(engine::Update, system<sys_a>().after(sys_b));
             app.add_systems(engine::Update, system<sys_b>().after(sys_a));
             app.add_systems(engine::Update, system<sys_c>());
         },
         {},
         "sys_b → sys_a → sys_b"},
        {"a cycle through chained sets",
         [](engine::App& app) {
             app.add_systems(engine::Update, system<sys_a>().in_set(Phase::Early));
             app.add_systems(engine::Update, system<sys_b>().in_set(Phase::Late));
             app.configure_sets(engine::Update, engine::chain(Phase::Early, Phase::Late));
             // Closes the loop through set edges: sys_a before sys_b by the chain, sys_b before
             // sys_c, and sys_c before sys_a.
             app.add_systems(engine::Update, system<sys_c>().after(Phase::Late).before(Phase::Early));
         },
         {},
         "cycle"},
    };
    for (const OrderCase& c : cases) {
        engine::App app;
        c.setup(app);
        auto order = app.system_order(engine::Update);
        if (c.error_part.empty()) {
            // The error text is streamed only if this assertion fails, which is when there is an
            // error to read.
            ASSERT_TRUE(order.has_value()) << c.what << ": " << order.error();
            EXPECT_EQ(*order, c.expected) << c.what;
        } else {
            ASSERT_FALSE(order.has_value()) << c.what;
            // Only a substring is compared, so the rest of the wording may change without breaking
            // the case.
            EXPECT_NE(order.error().find(c.error_part), std::string::npos) << c.what << ": " << order.error();
        }
    }
}

TEST(ScheduleOrder, CycleIsReportedAndTheScheduleDoesNotRun) {
    engine::App app;
    int runs = 0;
    // Has no edges of its own; its counter shows that a cycle elsewhere stops the whole schedule.
    app.add_systems(engine::Update, engine::system([&runs] { ++runs; }).named("bystander"));
    app.add_systems(engine::Update, engine::system<sys_a>().after(sys_b));
    app.add_systems(engine::Update, engine::system<sys_b>().after(sys_a));
    engine::log::Capture capture;
    app.update_by(engine::Duration{0});
    // The second frame is what tells a single report from one repeated each frame.
    app.update_by(engine::Duration{0});
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(capture.contains(engine::log::Level::Error, "sys_a"));
    EXPECT_EQ(capture.records().size(), 1u) << "the error is logged once, not every frame";
}

// A run condition on a chain of sets is evaluated once per schedule run, gates both sets, and a gated set
// that is skipped still orders the systems around it.
struct Gate {
    bool open = false;
};
struct Trace {
    Names names;
};

enum class Tick { PrepareInput, GameplayStep, Collision };

// Runs the same setup with the gate closed and open, each time executing the schedule twice.
TEST(RunConditions, SetGroupConditionIsEvaluatedOnceAndSkippedSetsKeepTheirEdges) {
    for (const bool open : {false, true}) {
        engine::App app;
        app.insert_resource(Gate{open});
        app.init_resource<Trace>();
        // Declared inside the loop, so it starts at zero for each app.
        int evaluations = 0;
        // Builds a system that appends its own name to the trace; the explicit name tells apart
        // systems that share one lambda type.
        auto named = [](const char* name) {
            return engine::system([name](engine::ResMut<Trace> t) { t->names.push_back(name); }).named(name);
        };
        // Registered before its predecessors: only the edges through the gated sets put it after them.
        app.add_systems(engine::FixedUpdate, named("after_collision").after(Tick::Collision));
        app.add_systems(engine::FixedUpdate, named("collision").in_set(Tick::Collision));
        app.add_systems(engine::FixedUpdate,
                        engine::chain(named("aim"), named("move")).in_set(Tick::GameplayStep));
        app.add_systems(engine::FixedUpdate, named("input").in_set(Tick::PrepareInput));
        app.add_systems(engine::FixedUpdate, named("before_input").before(Tick::PrepareInput));
        // The condition is attached to the chain as a group, so it covers PrepareInput and
        // GameplayStep but not Collision.
        app.configure_sets(engine::FixedUpdate, engine::chain(Tick::PrepareInput, Tick::GameplayStep)
                                                    .run_if([&evaluations](engine::Res<Gate> gate) {
                                                        ++evaluations;
                                                        return gate->open;
                                                    }));
        // Collision is only ordered after a gated set, so its system still runs when the gate is
        // closed.
        app.configure_sets(engine::FixedUpdate, engine::set(Tick::Collision).after(Tick::GameplayStep));

        ASSERT_TRUE(app.run_schedule(engine::FixedUpdate));
        ASSERT_TRUE(app.run_schedule(engine::FixedUpdate));
        // Two runs with two gated sets would give 4 if each set evaluated the condition itself.
        EXPECT_EQ(evaluations, 2) << "once per run for both sets, open=" << open;
        // With the gate closed, input, aim and move vanish, but before_input still precedes
        // collision: that order now rests only on edges through the skipped sets.
        const Names once = open
                               ? Names{"before_input", "input", "aim", "move", "collision", "after_collision"}
                               : Names{"before_input", "collision", "after_collision"};
        Names twice = once;
        // Both runs must give the same sequence, so the expected trace is simply doubled.
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(app.world().resource<Trace>()->names, twice) << "open=" << open;
    }
}

// Follows both conditions over four frames: resource absent, just inserted, untouched, then
// written.
TEST(RunConditions, SystemConditionsAndBuiltInsGateEachRun) {
    struct Flag {
        int value = 0;
    };
    engine::App app;
    std::vector<std::string> ran;
    app.add_systems(
        engine::Update,
        engine::group(
            engine::system([&ran] { ran.push_back("exists"); }).run_if(engine::resource_exists<Flag>()),
            engine::system([&ran] { ran.push_back("changed"); }).run_if(engine::resource_changed<Flag>())));
    // With no Flag present, resource_changed must hold its system back just as resource_exists
    // does.
    app.update_by(engine::Duration{0});
    EXPECT_TRUE(ran.empty());
    app.insert_resource(Flag{1});
    app.update_by(engine::Duration{0});
    // Nothing writes Flag between these two frames, so only "exists" is added here.
    app.update_by(engine::Duration{0});
    // Mutable access with a write counts as a change, so "changed" runs once more in the last
    // frame.
    app.world().resource_mut<Flag>()->value = 2;
    app.update_by(engine::Duration{0});
    EXPECT_EQ(ran, (Names{"exists", "changed", "exists", "exists", "changed"}));
}

}  // namespace
