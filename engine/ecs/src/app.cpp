// The frame loop and the clocks.
#include "engine/ecs/app.hpp"

#include "engine/core/log.hpp"

namespace engine {

// Drives a frame. After a one-time startup, the clocks advance, message buffers turn over and the
// schedules run in order, with the fixed steps between StateTransition and Update. update and
// update_by differ only in where the delta comes from, and run repeats update until a new AppExit
// appears. run_fixed_main is one fixed step: it lends the fixed clock's values to Time, then puts
// the saved ones back.
void run_fixed_main(World& world) {
    Time* time = world.resource<Time>();
    const FixedTime* fixed = world.resource<FixedTime>();
    Clock saved;
    if (time != nullptr) saved = *time;
    if (time != nullptr && fixed != nullptr) time->copy_from(*fixed);
    world.run_schedule(FixedPreUpdate);
    world.run_schedule(FixedUpdate);
    world.run_schedule(FixedPostUpdate);
    // Looked up again because a system may have removed Time, which would leave the earlier
    // pointer dangling.
    if ((time = world.resource<Time>()) != nullptr) time->copy_from(saved);
}

App::App() {
    world_.insert_resource(Time{});
    world_.insert_resource(RealTime{});
    world_.insert_resource(VirtualTime{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(Rollback{});
    world_.add_message<AppExit>();
    for (ScheduleLabel label : {Startup, First, PreUpdate, StateTransition, FixedPreUpdate, FixedUpdate,
                                FixedPostUpdate, Update, PostUpdate, Last, Render})
        world_.schedule(label);
}

App::~App() = default;

void App::update() {
    const auto now = std::chrono::steady_clock::now();
    const Duration delta =
        last_instant_ ? std::chrono::duration_cast<Duration>(now - *last_instant_) : Duration{0};
    last_instant_ = now;
    frame(delta);
}

void App::update_by(Duration real_delta) {
    // Keeps the instant current, so a later update() measures from this call and does not count
    // the same span twice.
    last_instant_ = std::chrono::steady_clock::now();
    frame(real_delta);
}

void App::frame(Duration real_delta) {
    if (real_delta.count() < 0) {
        engine::log::warn("ecs", "negative frame delta {} ns treated as 0", real_delta.count());
        real_delta = Duration{0};
    }
    if (!started_) {
        started_ = true;
        world_.run_schedule(Startup);
        world_.run_schedule(StateTransition);  // only the initial OnEnter of each state happens here
    }
    if (auto* real = world_.resource<RealTime>()) real->advance_by(real_delta);
    if (auto* virt = world_.resource<VirtualTime>()) {
        virt->advance_with(real_delta);
        if (auto* time = world_.resource<Time>()) time->copy_from(*virt);
    }
    world_.update_messages();
    world_.run_schedule(First);
    world_.run_schedule(PreUpdate);
    world_.run_schedule(StateTransition);
    if (auto* fixed = world_.resource<FixedTime>()) {
        // With the default step and an empty accumulator, a 40 ms virtual delta gives two steps
        // (31.25 ms) and leaves 8.75 ms for later frames.
        if (const auto* virt = world_.resource<VirtualTime>()) fixed->accumulate(virt->delta());
        while ((fixed = world_.resource<FixedTime>()) != nullptr && fixed->expend()) run_fixed_main(world_);
    }
    world_.run_schedule(Update);
    world_.run_schedule(PostUpdate);
    world_.run_schedule(Last);
    world_.run_schedule(Render);
}

void App::run() {
    for (;;) {
        const auto* exits = world_.messages<AppExit>();
        // Only an id past this mark ends the loop, and the frame that writes it still finishes.
        const std::uint64_t before = exits != nullptr ? exits->end_id() : 0;
        update();
        exits = world_.messages<AppExit>();
        if (exits != nullptr && exits->end_id() > before) return;
    }
}

Result<std::vector<std::string>, std::string> App::system_order(ScheduleLabel label) {
    if (Schedule* s = world_.find_schedule(label)) return s->order();
    return std::vector<std::string>{};
}

}  // namespace engine
