// Scripted players: each bot turns its seed into a whole PlayerInput per tick, holding sticks and buttons
// for random stretches as a person would, so that charges, runs, dashes, jumps, portals and death
// confirmations all happen. The same seed always plays the same game.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "zandrel_world_data/input.hpp"

namespace sim_harness {

class HeadlessSim;

enum class BotStyle : std::uint8_t {
    Roamer,   // every stick and button, at random
    Firing,   // stands, looks one way for a while, charges and releases the attack again and again
    Stepper,  // walks along the axes and presses nothing
};

class ScriptedBot {
  public:
    explicit ScriptedBot(std::uint64_t seed, BotStyle style = BotStyle::Roamer);

    // The input of the next tick.
    zandrel_world_data::input::PlayerInput next();

  private:
    struct Button {
        bool pressed = false;
        std::uint32_t ticks_left = 0;
    };
    std::uint64_t random();
    std::uint32_t between(std::uint32_t low, std::uint32_t high);
    float unit();  // [0, 1)
    void hold(Button& button, std::uint32_t on_min, std::uint32_t on_max, std::uint32_t off_min,
              std::uint32_t off_max);

    std::uint64_t state_;
    BotStyle style_;
    zandrel_world_data::input::PlayerInput input_{};
    std::uint32_t movement_left_ = 0;
    std::uint32_t gaze_left_ = 0;
    std::array<Button, 8> buttons_{};
};

// A bot and the character it plays.
struct BotBinding {
    engine::Entity character;
    ScriptedBot bot;
};

// Hands every bot's next input to its character and returns the inputs in bot order.
std::vector<zandrel_world_data::input::PlayerInput> feed_bots(HeadlessSim& sim,
                                                              std::vector<BotBinding>& bots);

}  // namespace sim_harness
