// Shader composition: `#version 330 core`, then the defines (mesh layout, stage, material), then the source
// with every `#import name` replaced by that chunk (each chunk once per program, imports nested).
#pragma once

#include "engine/core/result.hpp"

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Named GLSL chunks that `#import` can pull in, a resource; the render plugin adds the built-in ones.
struct ShaderChunks {
    std::map<std::string, std::string, std::less<>> chunks;
    void add(std::string name, std::string source) {
        chunks.insert_or_assign(std::move(name), std::move(source));
    }
};

// A source's own `#version` line is dropped (ours comes first). Errors name the unknown chunk or the cycle
// ("shader import cycle: a -> b -> a").
Result<std::string, std::string> compose_shader(std::string_view source, const ShaderChunks& chunks,
                                                std::span<const std::string> defines);

}  // namespace engine
