// content_gen <output dir>: writes world_catalog.json and packages/<type>/<key>.json, the content built
// into the program. Files whose text is unchanged are not rewritten, so the build does not redo work.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog.hpp"
#include "speeds.hpp"

namespace {

void write_if_changed(const std::filesystem::path& path, const std::string& text) {
    if (std::ifstream in{path, std::ios::binary}) {
        std::ostringstream old;
        old << in.rdbuf();
        if (old.str() == text) return;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: content_gen <output dir>\n");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        write_if_changed(out / "world_catalog.json", content_gen::catalog_json());
        // Every faulty drawing is reported, not only the first, so one run shows all that needs fixing.
        int status = 0;
        std::vector<content_gen::Asset> characters;
        for (const auto& row : content_gen::catalog_rows()) {
            try {
                content_gen::Asset asset = content_gen::draw(row);
                write_if_changed(out / "packages" / row.type / (row.key + ".json"),
                                 content_gen::package_json(asset));
                if (asset.type == "character") characters.push_back(std::move(asset));
            } catch (const std::logic_error& e) {
                std::fprintf(stderr, "content_gen: %s\n", e.what());
                status = 1;
            }
        }
        try {
            content_gen::check_rogue_is_lightest(characters);
        } catch (const std::logic_error& e) {
            std::fprintf(stderr, "content_gen: %s\n", e.what());
            status = 1;
        }
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "content_gen: %s\n", e.what());
        return 1;
    }
}
