// The resolution of the offscreen ground image relative to the window, chosen by ZANDREL_GROUND_SCALE.
#pragma once

#include "engine/core/process.hpp"

namespace zandrel_client::ground_pass {

inline constexpr float kDefaultRenderScale = 0.67f;

// The variable's whole text as an f32 when it is finite, above 0 and at most 1; otherwise 0.67 (also
// unset or not UTF-8). Read again at every call.
float render_scale(const engine::EnvLookup& env);

}  // namespace zandrel_client::ground_pass
