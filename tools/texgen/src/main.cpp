// texgen <output directory>: writes the paper and the ground textures as PNG files. A file whose bytes
// would not change is left alone, so an unchanged picture rebuilds nothing that embeds it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blades.hpp"
#include "png.hpp"

namespace {

// Builds every texture in memory, encodes it to PNG and writes it only where the file on disk
// differs. main creates the directory first, then takes the textures in turn and stops at the
// first failure, leaving the files already written in place. A missing or unreadable old file
// counts as different, so it goes on to be written.
bool same_content(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<char> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sizes are compared first because std::equal reads as many bytes as old holds. The cast
    // matters where char is signed: a byte of 137 reads as -119 and would never match.
    return old.size() == bytes.size() &&
           std::equal(old.begin(), old.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: texgen <output directory>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "texgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    for (const texgen::NamedTexture& t : texgen::all_textures()) {
        const std::vector<std::uint8_t> png = texgen::encode_png(t.raster);
        // encode_png reports failure as an empty vector.
        if (png.empty()) {
            std::fprintf(stderr, "texgen: %s does not encode\n", t.file.c_str());
            return 1;
        }
        const std::filesystem::path path = dir / t.file;
        if (same_content(path, png)) continue;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!out) {
            std::fprintf(stderr, "texgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
