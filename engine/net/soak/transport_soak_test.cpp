// Transport soaks over a bad link (250 ms latency, 100 ms jitter, 25 % loss and duplication each way)
// and a clean slow one, seeds 1 to 3. The short form runs under ctest; ZANDREL_SOAK=full (scripts/soak.sh)
// runs the full counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "transport_soak.hpp"

using namespace engine::net;
using namespace engine::net::soak;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Sets up soak runs with different loads and checks their results for three seeds each. The
// environment picks the short or the full form, and anything but the exact word "full", an unset
// variable included, means short. Each test fills in its load, runs it through run_and_print and
// checks the result. Most checks let the test go on after a failure, so the other seeds still run.
bool full_form() {
    const char* form = std::getenv("ZANDREL_SOAK");
    return form != nullptr && std::string_view(form) == "full";
}

// Only the link and the wall-clock cap are set here; the caller must still choose a load.
SoakSettings bad_link(std::uint64_t seed) {
    SoakSettings s;
    s.link = {milliseconds(250), milliseconds(100), 0.25, 0.25, seed};
    s.wall_cap = full_form() ? seconds(300) : seconds(120);
    return s;
}

SoakResult run_and_print(const char* name, const SoakSettings& s) {
    SoakResult r = run_soak(s);
    // Printed before the caller checks anything, so a failing run still shows its figures.
    std::printf("soak %s seed %llu: %s\n", name, static_cast<unsigned long long>(s.link.seed),
                describe(r).c_str());
    return r;
}

}  // namespace

TEST(TransportSoak, SmallMessagesArriveExactlyOnceInOrder) {
    for (std::uint64_t seed : {1, 2, 3}) {
        SoakSettings s = bad_link(seed);
        // At 2000 per second the short form queues for 5 simulated seconds and the full form for
        // 50, well inside the default limit of 600.
        s.messages = full_form() ? 100'000 : 10'000;
        s.per_second = 2000;
        const SoakResult r = run_and_print("(a) 1-64 B at 2000/s", s);
        EXPECT_EQ(r.error, "") << seed;
        EXPECT_TRUE(r.completed) << seed;
        EXPECT_EQ(r.delivered[0], s.messages) << seed;
        EXPECT_EQ(r.delivered[1], s.messages) << seed;
    }
}

TEST(TransportSoak, LargeMessagesAreResentAtMostOneAndAHalfTimesTheNewData) {
    for (std::uint64_t seed : {1, 2, 3}) {
        SoakSettings s = bad_link(seed);
        // At 62.5 per second this is 32 s of sending, or 320 s in the full form.
        s.messages = full_form() ? 20'000 : 2'000;
        s.per_second = 62.5;
        s.max_size = 8192;
        const SoakResult r = run_and_print("(b) 1 B-8 KiB at 62.5/s", s);
        EXPECT_EQ(r.error, "") << seed;
        EXPECT_TRUE(r.completed) << seed;
        // Each side is held to the limit by itself: 1000 packets with new data allow 1500 resent
        // ones.
        for (const TransportStats& side : r.stats)
            EXPECT_LE(static_cast<double>(side.packets_resent),
                      1.5 * static_cast<double>(side.packets_with_new_data))
                << seed;
    }
}

TEST(TransportSoak, AGreedySenderKeepsItsGoodputWithoutCollapse) {
    for (std::uint64_t seed : {1, 2, 3}) {
        SoakSettings s = bad_link(seed);
        s.greedy = true;
        s.max_size = 8192;
        // This gives 12 windows of ten seconds, or 30 in the full form.
        s.duration = full_form() ? seconds(300) : seconds(120);
        const SoakResult r = run_and_print("(c) greedy, 1 B-8 KiB", s);
        EXPECT_EQ(r.error, "") << seed;
        // An ASSERT, because max_element below needs a window to point at and the loop from index
        // 6 needs at least one to check. A failure ends the test without the remaining seeds.
        ASSERT_GE(r.goodput_windows.size(), 7u) << seed;
        const std::uint64_t best = *std::max_element(r.goodput_windows.begin(), r.goodput_windows.end());
        // Both series are printed, but only the acknowledged one is checked below.
        for (const auto* windows : {&r.goodput_windows, &r.delivered_windows}) {
            std::printf("  %s per 10 s (KiB):",
                        windows == &r.goodput_windows ? "acknowledged" : "delivered in order");
            for (std::uint64_t w : *windows) std::printf(" %llu", static_cast<unsigned long long>(w / 1024));
            std::printf("\n");
        }
        // After the first minute every window keeps at least 80 % of the best one.
        for (std::size_t w = 6; w < r.goodput_windows.size(); ++w)
            EXPECT_GE(static_cast<double>(r.goodput_windows[w]), 0.8 * static_cast<double>(best))
                << "seed " << seed << " window " << w;
    }
}

TEST(TransportSoak, FourLargeMessagesPerFrameOnACleanSlowLinkComplete) {
    for (std::uint64_t seed : {1, 2, 3}) {
        SoakSettings s;
        s.link = {milliseconds(250), Duration(0), 0.0, 0.0, seed};
        s.wall_cap = full_form() ? seconds(300) : seconds(120);
        // At 4 per frame the short form queues for 300 frames, about 5 s, and the full form for
        // 1200, about 20 s.
        s.messages = full_form() ? 4'800 : 1'200;
        s.per_frame = 4;
        // Sizes average 4608 bytes, so each side offers about 18 KB per frame, or 1.1 MB per
        // second.
        s.min_size = 1024;
        s.max_size = 8192;
        const SoakResult r = run_and_print("(d) 4 x 1-8 KiB per frame, clean", s);
        EXPECT_EQ(r.error, "") << seed;
        EXPECT_TRUE(r.completed) << seed;
    }
}
