// ZANDREL_MSAA read into a sample count, and the sample counts' names in the telemetry.
#include "zandrel_client/presentation/msaa.hpp"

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
