// Shader composition: our version line first, the defines right after it, chunks once, clear errors.
#include "engine/render/shader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Composes small sources from defines and named chunks, then checks the resulting text or the
// error. The counter here steps one character past each match, and the tests use it to prove that
// a marker or version line occurs exactly once.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ComposeShader, DefinesFollowTheVersionAndOwnVersionLinesGo) {
    engine::ShaderChunks chunks;
    const std::vector<std::string> defines{"VERTEX_UVS", "VERTEX_COLORS", "VERTEX"};
    const auto out = engine::compose_shader("#version 450\nvoid main() {}\n", chunks, defines);
    ASSERT_TRUE(out.has_value()) << out.error();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that also fixes the order of the defines.
    EXPECT_EQ(out->rfind("#version 330 core\n#define VERTEX_UVS\n#define VERTEX_COLORS\n#define VERTEX\n", 0),
              0u)
        << *out;
    EXPECT_EQ(count(*out, "#version"), 1u);
}

TEST(ComposeShader, ImportsEachChunkOnceAlsoWhenNested) {
    engine::ShaderChunks chunks;
    chunks.add("view", "uniform mat4 VIEW_MARK;\n");
    chunks.add("mesh", "#import view\nvec4 MESH_MARK;\n");
    // Importing mesh already brings in view, so the direct import of view and the indented, quoted
    // import of mesh must add nothing.
    const auto out = engine::compose_shader(
        "#import mesh\n#import view\n  #import \"mesh\"\nvoid main() {}\n", chunks, {});
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(count(*out, "VIEW_MARK"), 1u);
    EXPECT_EQ(count(*out, "MESH_MARK"), 1u);
    EXPECT_LT(out->find("VIEW_MARK"), out->find("MESH_MARK")) << "a chunk's imports come before its body";
}

TEST(ComposeShader, UnknownImportsAndCyclesAreNamed) {
    engine::ShaderChunks chunks;
    chunks.add("a", "#import b\n");
    chunks.add("b", "#import a\n");
    struct Case {
        const char* source;
        const char* error;
    };
    // In the second case a imports b and b imports a, so the error must spell out the path back to
    // its start.
    for (const Case& c :
         {Case{"#import missing_chunk\n", "missing_chunk"}, Case{"#import a\n", "a -> b -> a"}}) {
        const auto out = engine::compose_shader(c.source, chunks, {});
        ASSERT_FALSE(out.has_value()) << c.source;
        EXPECT_NE(out.error().find(c.error), std::string::npos) << out.error();
    }
}

}  // namespace
