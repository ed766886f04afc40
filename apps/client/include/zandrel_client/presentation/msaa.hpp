// The multisampling of the presentation camera, chosen by ZANDREL_MSAA at every call.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/process.hpp"

namespace zandrel_client::presentation {

// Samples per pixel: "2" → 2, "8" → 8, "off" → 1 (no multisampling), anything else or unset → 4.
// Compared exactly: no trimming, case-sensitive.
std::uint32_t msaa_setting(const engine::EnvLookup& env);

// Resource: the presentation camera's samples, read from the application's environment when the
// presentation is assembled.
struct MsaaSamples {
    std::uint32_t samples = 4;
};

// "Off", "Sample2", "Sample4" or "Sample8".
std::string_view msaa_name(std::uint32_t samples);

}  // namespace zandrel_client::presentation
