// The presentation's environment settings: multisampling from ZANDREL_MSAA and the ground pass's render
// scale from ZANDREL_GROUND_SCALE, each read exactly as set.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zandrel_client/view_settings.hpp"

namespace {

// Each test walks a table of texts and expected results, passing every text through this
// one-variable environment. Other names get nullopt, so a setting read under the wrong name would
// show its default and fail the non-default rows.
engine::EnvLookup only(const std::string& name, const std::optional<std::string>& value) {
    return [name, value](std::string_view asked) { return asked == name ? value : std::nullopt; };
}

TEST(MsaaSetting, ExactTextsChooseTheSamples) {
    using zandrel_client::presentation::msaa_name;
    using zandrel_client::presentation::msaa_setting;
    struct Case {
        std::optional<std::string> value;
        std::uint32_t samples;
        std::string_view name;
    };
    // Matching is by whole text and case: "off" gives 1 sample, while "OFF" and "2 " fall back to
    // 4, as unset does.
    for (const Case& c : {Case{std::nullopt, 4, "Sample4"}, Case{"2", 2, "Sample2"}, Case{"8", 8, "Sample8"},
                          Case{"off", 1, "Off"}, Case{"OFF", 4, "Sample4"}, Case{"2 ", 4, "Sample4"},
                          Case{"4", 4, "Sample4"}, Case{"", 4, "Sample4"}, Case{"\xff", 4, "Sample4"}}) {
        const std::uint32_t samples = msaa_setting(only("ZANDREL_MSAA", c.value));
        EXPECT_EQ(samples, c.samples) << c.value.value_or("(unset)");
        EXPECT_EQ(msaa_name(samples), c.name);
    }
}

TEST(RenderScale, AcceptsAFiniteFloatInZeroToOne) {
    using zandrel_client::ground_pass::render_scale;
    struct Case {
        std::optional<std::string> value;
        float scale;
    };
    // Zero is excluded and 1 included. "1e-60" is positive as written but too small for a float,
    // so it gives 0.67 rather than 0. The comparison is exact, so "1e-1" must parse to the same
    // float as 0.1f.
    for (const Case& c : {Case{std::nullopt, 0.67f}, Case{"0.5", 0.5f}, Case{"1", 1.0f}, Case{"+0.25", 0.25f},
                          Case{".5", 0.5f}, Case{"1e-1", 0.1f}, Case{"0", 0.67f}, Case{"-0.5", 0.67f},
                          Case{"1.01", 0.67f}, Case{" 0.5", 0.67f}, Case{"0.5 ", 0.67f}, Case{"nan", 0.67f},
                          Case{"inf", 0.67f}, Case{"1e-60", 0.67f}, Case{"", 0.67f}, Case{"0.5\xff", 0.67f},
                          Case{"++0.5", 0.67f}, Case{"0x0.8", 0.67f}})
        EXPECT_EQ(render_scale(only("ZANDREL_GROUND_SCALE", c.value)), c.scale)
            << c.value.value_or("(unset)");
}

}  // namespace
