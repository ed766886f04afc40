// The multisampling of the presentation camera: the samples ZANDREL_MSAA chose when the presentation was
// assembled (the variable itself is read by msaa_setting, view_settings.hpp).
#pragma once

#include <cstdint>

namespace zandrel_client::presentation {

// Resource: the presentation camera's samples, read from the application's environment when the
// presentation is assembled.
struct MsaaSamples {
    std::uint32_t samples = 4;
};

}  // namespace zandrel_client::presentation
