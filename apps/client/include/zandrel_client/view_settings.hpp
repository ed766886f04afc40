// The drawing settings the environment chooses, read again at every call: the ground pass's render scale
// (ZANDREL_GROUND_SCALE) and the presentation camera's multisampling (ZANDREL_MSAA). A leaf: the ground
// pass, the presentation and the frame statistics' run record all read them here.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/process.hpp"

namespace zandrel_client::ground_pass {

inline constexpr float kDefaultRenderScale = 0.67f;

// The variable's whole text as an f32 when it is finite, above 0 and at most 1; otherwise 0.67 (also
// unset or not UTF-8). Read again at every call.
float render_scale(const engine::EnvLookup& env);

}  // namespace zandrel_client::ground_pass

namespace zandrel_client::presentation {

// Samples per pixel: "2" → 2, "8" → 8, "off" → 1 (no multisampling), anything else or unset → 4.
// Compared exactly: no trimming, case-sensitive.
std::uint32_t msaa_setting(const engine::EnvLookup& env);

// "Off", "Sample2", "Sample4" or "Sample8".
std::string_view msaa_name(std::uint32_t samples);

}  // namespace zandrel_client::presentation
