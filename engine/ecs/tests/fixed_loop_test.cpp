// The fixed main loop: whole steps (16,666,667 ns here) out of an integer accumulator, exact over many
// frames.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr engine::Duration kStep{16'666'667};

struct FixedRuns {
    std::uint64_t count = 0;
    bool every_delta_was_one_step = true;
};

TEST(FixedLoop, FrameDeltasGiveExactTickCountsAndOverstep) {
    // 3 steps are 50,000,001 ns, so 50 ms frames give 3k-1 ticks after k frames and an overstep that
    // shrinks by 1 ns per frame; a floating-point accumulator drifts off these figures.
    struct Case {
        std::int64_t frame_ns;
        int frames;
        std::uint64_t ticks;
        std::int64_t overstep_ns;
    };
    const Case cases[] = {
        {50'000'000, 1, 2, 16'666'666},       {50'000'000, 2, 5, 16'666'665},
        {50'000'000, 600, 1'799, 16'666'067}, {4'000'000, 4, 0, 16'000'000},
        {4'000'000, 5, 1, 3'333'333},         {4'000'000, 25, 5, 16'666'665},
        {4'000'000, 3'000, 719, 16'666'427},
    };
    for (const Case& c : cases) {
        engine::App app;
        ASSERT_TRUE(app.world().resource_mut<engine::FixedTime>()->set_timestep(kStep));
        app.init_resource<FixedRuns>();
        app.add_systems(engine::FixedUpdate,
                        [](engine::Res<engine::Time> time, engine::ResMut<FixedRuns> runs) {
                            ++runs->count;
                            if (time->delta() != kStep) runs->every_delta_was_one_step = false;
                        });
        for (int i = 0; i < c.frames; ++i) app.update_by(engine::Duration{c.frame_ns});

        const auto& fixed = *app.world().resource<engine::FixedTime>();
        EXPECT_EQ(fixed.tick_count(), c.ticks) << c.frame_ns << " ns x " << c.frames;
        EXPECT_EQ(fixed.overstep().count(), c.overstep_ns) << c.frame_ns << " ns x " << c.frames;
        EXPECT_EQ(fixed.elapsed().count(), static_cast<std::int64_t>(c.ticks) * kStep.count());
        const auto& runs = *app.world().resource<FixedRuns>();
        EXPECT_EQ(runs.count, c.ticks) << "FixedUpdate runs once per tick";
        EXPECT_TRUE(runs.every_delta_was_one_step) << "inside the fixed schedules Time is the fixed clock";
        EXPECT_EQ(app.world().resource<engine::Time>()->delta().count(), c.frame_ns)
            << "outside them Time is the frame's clock again";
    }
}

}  // namespace
