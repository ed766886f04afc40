// The scripted players' stick and button patterns.
#include "sim_harness/bots.hpp"

#include "engine/ecs/ecs.hpp"
#include "sim_harness/headless.hpp"

namespace sim_harness {

namespace {

using zandrel_world_data::input::PlayerInput;

// Turns a seed into a repeatable stream of player input, one record per tick. ScriptedBot::next()
// redraws stick and gaze when their countdowns run out, advances the button timers its style uses
// and returns the accumulated record; feed_bots() passes that record on to the simulation. All
// randomness comes from a single generator state, so an added, removed or reordered draw changes
// everything the bot does afterwards.
enum ButtonIndex : std::size_t { kAttack, kSecondary, kRun, kDash, kJump, kFly, kPortal, kConfirm };

}  // namespace

ScriptedBot::ScriptedBot(std::uint64_t seed, BotStyle style) : state_(seed), style_(style) {}

// The state moves on by a fixed odd step and wraps modulo 2^64, so any seed works, zero included;
// the shifts and multiplications only scramble a copy.
std::uint64_t ScriptedBot::random() {
    // SplitMix64: small, and the same sequence on every platform.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Both ends are included: between(5, 60) takes random() % 56, which is 0 to 55, and adds 5. The
// width is computed in 64 bits so that the full 32-bit range does not wrap to a zero divisor. low
// must not exceed high.
std::uint32_t ScriptedBot::between(std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(random() % (std::uint64_t{high} - low + 1));
}

// Keeps the top 24 bits, which a float holds exactly, so the result lies in [0, 1) and never
// rounds up to 1.
float ScriptedBot::unit() { return static_cast<float>(random() >> 40) / static_cast<float>(1u << 24); }

void ScriptedBot::hold(Button& button, std::uint32_t on_min, std::uint32_t on_max, std::uint32_t off_min,
                       std::uint32_t off_max) {
    // The call that flips the button does not count down, so a drawn length of 3 keeps the state
    // for four calls.
    if (button.ticks_left > 0) {
        --button.ticks_left;
        return;
    }
    button.pressed = !button.pressed;
    button.ticks_left = button.pressed ? between(on_min, on_max) : between(off_min, off_max);
}

PlayerInput ScriptedBot::next() {
    PlayerInput& in = input_;
    switch (style_) {
        case BotStyle::Roamer: {
            if (movement_left_ == 0) {
                movement_left_ = between(5, 60);
                // Now and then a stand-still or a half push below the grid's threshold.
                const std::uint32_t pick = between(0, 5);
                // Picks 2 to 5 give a full push, four draws in six. The stick is drawn even for a
                // zero magnitude, so each pick uses up the same number of random values.
                const float magnitude = pick == 0 ? 0.0f : pick == 1 ? 0.3f : 1.0f;
                in.movement = {(unit() * 2.0f - 1.0f) * magnitude, (unit() * 2.0f - 1.0f) * magnitude};
            }
            if (gaze_left_ == 0) {
                gaze_left_ = between(1, 30);
                in.gaze = {unit() * 2.0f - 1.0f, unit() * 2.0f - 1.0f};
            }
            // Press lengths and pauses in ticks: long attack charges, taps of run and dash, jump and
            // flight charges, and confirmations long enough to respawn now and then.
            hold(buttons_[kAttack], 1, 100, 5, 80);
            hold(buttons_[kSecondary], 1, 20, 20, 200);
            hold(buttons_[kRun], 1, 3, 30, 240);
            hold(buttons_[kDash], 1, 4, 40, 300);
            hold(buttons_[kJump], 1, 90, 30, 300);
            hold(buttons_[kFly], 1, 120, 60, 400);
            hold(buttons_[kPortal], 1, 10, 60, 400);
            hold(buttons_[kConfirm], 1, 300, 20, 200);
            break;
        }
        case BotStyle::Firing: {
            if (movement_left_ == 0) {
                movement_left_ = between(30, 120);
                // One draw in four gives a push of at most half on each axis; otherwise the
                // character stands still.
                in.movement = between(0, 3) == 0
                                  ? zandrel_world_data::input::MovementIntent{unit() - 0.5f, unit() - 0.5f}
                                  : zandrel_world_data::input::MovementIntent{};
            }
            if (gaze_left_ == 0) {
                gaze_left_ = between(60, 240);
                in.gaze = {unit() * 2.0f - 1.0f, unit() * 2.0f - 1.0f};
            }
            hold(buttons_[kAttack], 10, 130, 1, 40);
            break;
        }
        case BotStyle::Stepper: {
            if (movement_left_ == 0) {
                movement_left_ = between(10, 90);
                static constexpr zandrel_world_data::input::MovementIntent kAxes[] = {
                    {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}};
                in.movement = kAxes[between(0, 4)];
            }
            break;
        }
    }
    // Safe without a test because each style refills this counter with at least 5 when it is zero.
    // Gaze needs the test, since Stepper never refills it.
    --movement_left_;
    if (gaze_left_ > 0) --gaze_left_;
    in.attack.pressed = buttons_[kAttack].pressed;
    in.attack_secondary.pressed = buttons_[kSecondary].pressed;
    in.run.pressed = buttons_[kRun].pressed;
    in.dash.pressed = buttons_[kDash].pressed;
    in.jump.pressed = buttons_[kJump].pressed;
    in.fly.pressed = buttons_[kFly].pressed;
    in.portal.pressed = buttons_[kPortal].pressed;
    in.death_confirm.pressed = buttons_[kConfirm].pressed;
    return in;
}

std::vector<PlayerInput> feed_bots(HeadlessSim& sim, std::vector<BotBinding>& bots) {
    std::vector<PlayerInput> inputs;
    inputs.reserve(bots.size());
    for (BotBinding& b : bots) {
        // The bot advances even if set_input() then ignores the character, so the returned list
        // keeps one entry per binding, in order.
        inputs.push_back(b.bot.next());
        sim.set_input(b.character, inputs.back());
    }
    return inputs;
}

}  // namespace sim_harness
