// Clocks in whole nanoseconds. RealTime follows the time source; VirtualTime follows it at a relative speed
// with a per-frame clamp; FixedTime advances in whole timesteps out of an accumulator (overstep). Time is
// "the" clock a system reads: the virtual one in frame schedules, the fixed one inside the fixed schedules.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

using Duration = std::chrono::nanoseconds;

// The fixed clock's step until the application sets its own with FixedTime::set_timestep: 1/64 s, a
// whole number of nanoseconds that is also exact in binary; no particular game's tick.
inline constexpr Duration kDefaultTimestep{15'625'000};

class Clock {
  public:
    Duration delta() const { return delta_; }
    Duration elapsed() const { return elapsed_; }
    float delta_seconds() const { return static_cast<float>(delta_seconds_f64()); }
    double delta_seconds_f64() const { return static_cast<double>(delta_.count()) * 1e-9; }
    double elapsed_seconds_f64() const { return static_cast<double>(elapsed_.count()) * 1e-9; }
    void advance_by(Duration delta) {
        delta_ = delta;
        elapsed_ += delta;
    }

  protected:
    Duration delta_{0};
    Duration elapsed_{0};
};

class Time : public Clock {
  public:
    void copy_from(const Clock& clock) { static_cast<Clock&>(*this) = clock; }
};

class RealTime : public Clock {};

class VirtualTime : public Clock {
  public:
    double relative_speed() const { return paused_ ? 0.0 : speed_; }
    // Speeds that are negative or not finite are refused (returns false); time sync sets values near 1.
    bool set_relative_speed(double speed);
    Duration max_delta() const { return max_delta_; }
    // A frame's real delta is clamped to this before scaling, so a stall does not become a burst of ticks.
    bool set_max_delta(Duration max_delta);
    void pause() { paused_ = true; }
    void unpause() { paused_ = false; }
    bool is_paused() const { return paused_; }
    // Advances by the virtual share of one real frame delta.
    void advance_with(Duration real_delta);

  private:
    double speed_ = 1.0;
    Duration max_delta_ = std::chrono::milliseconds(250);
    bool paused_ = false;
};

class FixedTime : public Clock {
  public:
    Duration timestep() const { return timestep_; }
    // A timestep of zero or less is refused (returns false).
    bool set_timestep(Duration timestep);
    // Time accumulated but not yet spent on a whole step.
    Duration overstep() const { return overstep_; }
    double overstep_fraction() const {
        return static_cast<double>(overstep_.count()) / static_cast<double>(timestep_.count());
    }
    std::uint64_t tick_count() const { return ticks_; }
    // The networking layer places the tick: a time-sync snap moves it, a rollback replay walks it.
    void set_tick_count(std::uint64_t ticks) { ticks_ = ticks; }
    void accumulate(Duration delta) { overstep_ += delta; }
    // Spends one step from the accumulator when there is one: advances the clock and the tick counter.
    bool expend() {
        if (overstep_ < timestep_) return false;
        overstep_ -= timestep_;
        advance_by(timestep_);
        ++ticks_;
        return true;
    }

  private:
    Duration timestep_ = kDefaultTimestep;
    Duration overstep_{0};
    std::uint64_t ticks_ = 0;
};

}  // namespace engine
