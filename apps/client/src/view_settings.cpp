// ZANDREL_GROUND_SCALE read as an f32 within (0, 1], ZANDREL_MSAA read into a sample count, and the sample
// counts' names in the telemetry.
#include "zandrel_client/view_settings.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/core/utf8.hpp"

namespace zandrel_client::ground_pass {

float render_scale(const engine::EnvLookup& env) {
    const auto value = env("ZANDREL_GROUND_SCALE");
    if (!value || !engine::utf8::is_valid(*value)) return kDefaultRenderScale;
    std::string_view text = *value;
    // The usual float syntax allows a leading plus, which from_chars does not.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    float scale = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (error != std::errc{} || end != text.data() + text.size()) return kDefaultRenderScale;
    if (!std::isfinite(scale) || !(scale > 0.0f) || scale > 1.0f) return kDefaultRenderScale;
    return scale;
}

}  // namespace zandrel_client::ground_pass

namespace zandrel_client::presentation {

std::uint32_t msaa_setting(const engine::EnvLookup& env) {
    const auto value = env("ZANDREL_MSAA");
    if (!value) return 4;
    if (*value == "2") return 2;
    if (*value == "8") return 8;
    if (*value == "off") return 1;
    return 4;
}

std::string_view msaa_name(std::uint32_t samples) {
    switch (samples) {
        case 1:
            return "Off";
        case 2:
            return "Sample2";
        case 8:
            return "Sample8";
        default:
            return "Sample4";
    }
}

}  // namespace zandrel_client::presentation
