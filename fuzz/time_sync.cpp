// Fuzzes the time sync estimator with what a server controls: pong ids and processing times, the ticks in
// its packet headers and when they arrive. Nothing may crash, the speeds stay finite and positive, the
// targets finite, and the pings waited for bounded.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/net/time_sync.hpp"

using namespace engine::net;

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint64_t take(std::size_t bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | (at < size ? data[at++] : 0u);
        return v;
    }
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    TimeSyncEstimator estimator(Duration(16'666'667), {});
    TimelineSteer input;
    TimelineSteer interpolation;
    const TimelineSyncSettings settings;
    Instant now{0};
    double input_position = 0.0;
    double interpolation_position = 0.0;
    while (in.more()) {
        switch (in.take(1) % 5) {
            case 0:
                (void)estimator.ping_due(now);
                break;
            case 1: {
                const auto id = static_cast<std::uint16_t>(in.take(2));
                // Processing times from nothing to far beyond any round trip.
                const std::uint64_t processing = in.take(1) << (in.take(1) % 64);
                (void)estimator.on_pong({id, processing}, now);
                break;
            }
            case 2:
                estimator.on_server_tick(static_cast<std::uint32_t>(in.take(4)), now);
                break;
            default:
                now += std::chrono::milliseconds(in.take(2));
                break;
        }
        check(estimator.outstanding() <= TimeSyncEstimator::max_outstanding_pings);
        const auto input_target = estimator.input_target(now);
        const auto interpolation_target = estimator.interpolation_target(now, std::chrono::milliseconds(33));
        check(input_target.has_value() == estimator.ready());
        if (!input_target || !interpolation_target) continue;
        check(std::isfinite(*input_target) && std::isfinite(*interpolation_target));
        if (input.check(*input_target - input_position, settings) == TimelineSteer::Action::Snap)
            input_position = *input_target;
        if (interpolation.check(*interpolation_target - interpolation_position, settings) ==
            TimelineSteer::Action::Snap)
            interpolation_position = *interpolation_target;
        check(std::isfinite(input.speed()) && input.speed() > 0.0);
        check(std::isfinite(interpolation.speed()) && interpolation.speed() > 0.0);
        input_position += input.speed();
        interpolation_position += interpolation.speed();
    }
    return 0;
}
