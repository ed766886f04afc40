// Compiling and linking GLSL programs on the current context, with the driver's log in every error.
#include "engine/render/gl_program.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>

namespace engine {
namespace {

// The driver's log ends in a line feed (or several); the message it goes into does not.
std::string trimmed_log(std::string log) {
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

Result<GLuint, std::string> compile_stage(GLenum stage, const std::string& source) {
    GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return s;
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    return Err(fmt::format("{} shader does not compile: {}",
                           stage == GL_VERTEX_SHADER ? "vertex" : "fragment", trimmed_log(log)));
}

}  // namespace

Result<std::uint32_t, std::string> compile_gl_program(const std::string& vertex,
                                                      const std::string& fragment) {
    const auto vs = compile_stage(GL_VERTEX_SHADER, vertex);
    if (!vs) return Err(vs.error());
    const auto fs = compile_stage(GL_FRAGMENT_SHADER, fragment);
    if (!fs) {
        glDeleteShader(*vs);
        return Err(fs.error());
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, *vs);
    glAttachShader(p, *fs);
    glLinkProgram(p);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return p;
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    return Err(fmt::format("program does not link: {}", trimmed_log(log)));
}

}  // namespace engine
