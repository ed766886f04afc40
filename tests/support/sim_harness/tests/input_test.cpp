// The road of the tick's input: from the bots into the input state, into the ten intents, with the
// Overworld's switch-off of attack, run and dash before the gameplay step.
#include <gtest/gtest.h>

#include <vector>

#include "harness_fixture.hpp"

namespace {

using namespace sim_harness;
using harness_test::make_sim;
using harness_test::must;
namespace wd = zandrel_world_data;
using wd::input::PlayerInput;

// The four axis values all differ, so swapped axes or movement mixed up with gaze would fail the
// comparison.
PlayerInput everything_pressed() {
    PlayerInput in;
    in.movement = {0.25f, -0.5f};
    in.gaze = {0.7f, 0.1f};
    for (bool* b : {&in.attack.pressed, &in.attack_secondary.pressed, &in.run.pressed, &in.dash.pressed,
                    &in.jump.pressed, &in.fly.pressed, &in.portal.pressed, &in.death_confirm.pressed})
        *b = true;
    return in;
}

// Gathers the ten intent components back into one PlayerInput, so that a single == covers them
// all. The initialisers go by position and must keep the member order of PlayerInput. The entity
// must carry all ten, because the pointers are dereferenced unchecked.
PlayerInput intents_of(const HeadlessSim& sim, engine::Entity e) {
    const auto& w = sim.world();
    return {*w.get<wd::input::MovementIntent>(e), *w.get<wd::input::GazeIntent>(e),
            *w.get<wd::input::AttackIntent>(e),   *w.get<wd::input::AttackSecondaryIntent>(e),
            *w.get<wd::input::RunIntent>(e),      *w.get<wd::input::DashIntent>(e),
            *w.get<wd::input::JumpIntent>(e),     *w.get<wd::input::FlyIntent>(e),
            *w.get<wd::input::PortalIntent>(e),   *w.get<wd::input::DeathConfirmIntent>(e)};
}

// Reads the mark of MovementIntent only. The entity must already have that component.
engine::Tick intent_changed_tick(const HeadlessSim& sim, engine::Entity e) {
    return sim.world().column(engine::detail::type_id<wd::input::MovementIntent>())->changed_tick(e.index);
}

TEST(TickInput, ReachesTheIntentsAndOverworldCharactersNeverAttackRunOrDash) {
    for (const Form form : {Form::Authoritative, Form::Predicting}) {
        SCOPED_TRACE(form == Form::Predicting ? "predicting" : "authoritative");
        auto sim = make_sim(form);
        // The same input goes to one character in an arena and one in the Overworld within a
        // single simulation, so a difference between them comes from where they are, not from the
        // run.
        const engine::Entity fighter =
            must(sim->spawn_character({"hammerer", 1, 0, 0, ArenaPlacement{0, 50, 50, std::nullopt}, false}));
        const engine::Entity walker = must(sim->spawn_character(
            {"zafire", 2, 0, 0, OverworldPlacement{harness_test::room_centre(10, 10)}, false}));
        const PlayerInput in = everything_pressed();
        sim->set_input(fighter, in);
        sim->set_input(walker, in);
        sim->step();

        EXPECT_EQ(intents_of(*sim, fighter), in);
        PlayerInput grid = in;
        // Only these four buttons are expected to be cleared. Movement, gaze, jump, fly, portal
        // and death confirmation must arrive as they were sent.
        grid.attack.pressed = grid.attack_secondary.pressed = grid.run.pressed = grid.dash.pressed = false;
        EXPECT_EQ(intents_of(*sim, walker), grid);

        // The same input again is written again: every intent counts as changed on every tick.
        const engine::Tick before = intent_changed_tick(*sim, fighter);
        // set_input() is not called between the two steps, so the later mark can come only from
        // the tick itself.
        sim->step();
        EXPECT_GT(intent_changed_tick(*sim, fighter), before);
    }
}

TEST(ScriptedBot, PlaysTheSameGameForTheSameSeedAndKeepsToItsStyle) {
    constexpr int kTicks = 6000;
    // Every call starts a fresh bot, so equal lists show that the inputs depend on nothing but
    // seed and style.
    const auto play = [](std::uint64_t seed, BotStyle style) {
        ScriptedBot bot(seed, style);
        std::vector<PlayerInput> inputs;
        for (int i = 0; i < kTicks; ++i) inputs.push_back(bot.next());
        return inputs;
    };
    struct Case {
        const char* name;
        BotStyle style;
        bool others_press;  // buttons other than attack ever pressed
        bool attacks;
        bool only_axes;  // movement always (±1, 0), (0, ±1) or none
    };
    for (const Case& c : {Case{"roamer", BotStyle::Roamer, true, true, false},
                          Case{"firing", BotStyle::Firing, false, true, false},
                          Case{"stepper", BotStyle::Stepper, false, false, true}}) {
        SCOPED_TRACE(c.name);
        const auto inputs = play(5, c.style);
        EXPECT_EQ(play(5, c.style), inputs);
        // Guards against a bot that ignores its seed, which would pass the equality above.
        EXPECT_NE(play(6, c.style), inputs);

        // Index 0 counts attack; 1 to 7 follow the order of `buttons` below.
        std::vector<int> pressed(8, 0);
        bool attack_released = false;
        bool off_axis = false;
        for (const PlayerInput& in : inputs) {
            const bool buttons[] = {in.attack.pressed, in.attack_secondary.pressed,
                                    in.run.pressed,    in.dash.pressed,
                                    in.jump.pressed,   in.fly.pressed,
                                    in.portal.pressed, in.death_confirm.pressed};
            for (int b = 0; b < 8; ++b) pressed[static_cast<std::size_t>(b)] += buttons[b] ? 1 : 0;
            attack_released = attack_released || !in.attack.pressed;
            // The comparison is exact on purpose of the unit steps: (0, -1) and (0, 0) pass, (0.5,
            // 0) fails because its squared length is 0.25, and (0.6, 0.8) fails because both axes
            // are in use.
            const bool axis = (in.movement.x == 0.0f || in.movement.y == 0.0f) &&
                              (in.movement.x * in.movement.x + in.movement.y * in.movement.y == 1.0f ||
                               (in.movement.x == 0.0f && in.movement.y == 0.0f));
            off_axis = off_axis || !axis;
        }
        // An attacking style has to press the button at least once and also let go at least once,
        // so holding it through the whole game does not count.
        EXPECT_EQ(pressed[0] > 0 && attack_released, c.attacks);
        for (std::size_t b = 1; b < 8; ++b) {
            // For the roamer each of the seven other buttons must occur at some point in the 6000
            // ticks; for the other two styles a single press of one of them fails.
            EXPECT_EQ(pressed[b] > 0, c.others_press) << "button " << b;
            // Nobody holds a button for the whole game.
            EXPECT_LT(pressed[b], kTicks) << "button " << b;
        }
        // One movement off the axes settles it: the stepper must have none, while the roamer and
        // the firing bot must show at least one.
        EXPECT_EQ(!off_axis, c.only_axes);
    }
}

}  // namespace
