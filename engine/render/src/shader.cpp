// Shader composition: version line, defines, and `#import` of chunks (once each, cycles refused).
#include "engine/render/shader.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace engine {
namespace {

// Returns a view into the same text. The carriage return is dropped at the end only, which lets
// files with CRLF line ends match.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

struct Composer {
    const ShaderChunks& chunks;
    // Names of chunks already started, so that a second import adds nothing and definitions are
    // not repeated.
    std::set<std::string, std::less<>> included;
    std::vector<std::string> path;  // chunks being expanded, outermost first
    std::string out;

    // Copies the source line by line into out, replacing each import with its chunk; import()
    // calls back into this for nested ones. Stops at the first error.
    Result<void, std::string> expand(std::string_view source) {
        std::size_t pos = 0;
        // The <= lets an empty last line through, so "a\n" comes out as "a\n\n" and an empty
        // source as one line break.
        while (pos <= source.size()) {
            const std::size_t end = std::min(source.find('\n', pos), source.size());
            const std::string_view line = source.substr(pos, end - pos);
            const std::string_view t = trim(line);
            if (t.starts_with("#version")) {
                // ours leads the program
            } else if (t.starts_with("#import")) {
                if (auto r = import(trim(t.substr(7))); !r) return r;
            } else {
                // Appends the line as it was, not the trimmed view, so indentation survives.
                out.append(line);
                out.push_back('\n');
            }
            if (end == source.size()) break;
            pos = end + 1;
        }
        return {};
    }

    Result<void, std::string> import(std::string_view name) {
        // The quotes are optional: "mesh2d" with or without them names the same chunk.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        // Has to come before the included test: an open chunk is already in that set, and a cycle
        // would pass for a harmless repeat. With a, b, c open, importing b reports "b -> c -> b".
        for (const std::string& open : path) {
            if (open != name) continue;
            std::string cycle;
            bool on = false;
            for (const std::string& p : path) {
                if (p == name) on = true;
                if (on) cycle += p + " -> ";
            }
            return Err(fmt::format("shader import cycle: {}{}", cycle, name));
        }
        if (included.contains(name)) return {};
        const auto it = chunks.chunks.find(name);
        if (it == chunks.chunks.end()) return Err(fmt::format("unknown shader import \"{}\"", name));
        included.emplace(name);
        path.emplace_back(name);
        auto r = expand(it->second);
        path.pop_back();
        return r;
    }
};

}  // namespace

// The version line goes first, as GLSL demands, then the defines, so that both the source and its
// chunks see them. Each define is pasted as given: "N 4" becomes "#define N 4".
Result<std::string, std::string> compose_shader(std::string_view source, const ShaderChunks& chunks,
                                                std::span<const std::string> defines) {
    Composer c{chunks, {}, {}, {}};
    c.out = "#version 330 core\n";
    for (const std::string& d : defines) c.out += "#define " + d + "\n";
    if (auto r = c.expand(source); !r) return Err(std::move(r).error());
    return std::move(c.out);
}

}  // namespace engine
