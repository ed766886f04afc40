// Building a GL program from GLSL sources, for the renderer and for other passes that draw with the same
// context (the UI). Needs a current GL context.
#pragma once

#include "engine/core/result.hpp"

#include <cstdint>
#include <string>

namespace engine {

// Compiles both stages and links them; the error names the stage that failed and carries the driver's log.
// The stages are freed either way; the program is the caller's to delete.
Result<std::uint32_t, std::string> compile_gl_program(const std::string& vertex, const std::string& fragment);

}  // namespace engine
