// content_preview on small content directories built from the real packages: a sound directory draws,
// and every fault (bad geometry, a catalog that names paths, an endless catalog file, a sheet too
// large, an output directory that cannot be made) ends in exactly one "Error: " line and status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/file.hpp"
#include "engine/core/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the built content_preview program as a child process and judges it from outside, by its
// exit status, its error output and the files it leaves. A test creates a Fixture, fills it
// through catalog, link and write, then calls run, which hands back an Outcome. Packages are
// symbolic links into the source tree, so a case that wants a changed package has to replace the
// link and not write through it. The fault cases go through one table, and each gets a Fixture of
// its own.
const fs::path kPackages = fs::path(ZANDREL_CONTENT_SOURCE) / "packages";

// Both strings go into the catalog's JSON unescaped, so they must hold no quotes or backslashes.
// Path parts such as "../.." pass through unchanged, which the fault cases rely on.
struct Row {
    std::string key;
    std::string type;
};

// A fresh directory holding a content directory (catalog + packages) and room for output.
class Fixture {
  public:
    const fs::path& root() const { return root_.path(); }
    fs::path content() const { return root() / "content"; }

    // The catalog with these rows; each row of a plain name links the built package of `source`.
    void catalog(const std::vector<Row>& rows) const {
        std::string text = R"({"schema_version": 4, "assets": [)";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The separator goes before each row but the first, so no comma trails and an empty
            // list still gives a valid empty array.
            text += (i ? ", " : "") + std::string(R"({"asset_key": ")") + rows[i].key +
                    R"(", "asset_type": ")" + rows[i].type + R"(", "asset_category": "single"})";
        }
        write(content() / "world_catalog.json", text + "]}");
    }
    // The built package `type/from` placed as `type/key`.
    void link(const std::string& type, const std::string& key, const std::string& from) const {
        // An existing directory is no error here, so several keys of one type can be linked in
        // turn. The link itself must be new: create_symlink throws when the name is taken.
        fs::create_directories(content() / "packages" / type);
        fs::create_symlink(kPackages / type / (from + ".json"),
                           content() / "packages" / type / (key + ".json"));
    }
    // ASSERT_NE needs a function returning void and leaves only this one; the calling test goes on
    // after a failed open.
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }

    struct Outcome {
        int status = -1;
        std::string errors;
    };
    Outcome run(const fs::path& out) const {
        const fs::path errors = root() / "stderr.txt";
        const std::string command = std::string("'") + ZANDREL_CONTENT_PREVIEW + "' '" + out.string() +
                                    "' '" + content().string() + "' >/dev/null 2>'" + errors.string() + "'";
        // std::system gives a wait status and not an exit code: on Linux an exit with 1 arrives as
        // 256, which WEXITSTATUS turns back into 1. The -1 for a shell that did not exit normally
        // matches neither expected status.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, engine::read_file(errors).value_or("")};
    }

  private:
    // Tests check root() for an empty path before they fill the fixture; with an empty root,
    // content() would be a relative path and the files would land in the working directory.
    engine::TemporaryDirectory root_ = engine::TemporaryDirectory::create_or_none("quillmere-preview-");
};

// The smallest catalog the client loads: one character and the hammer, plus one prop.
void minimal(const Fixture& f, std::vector<Row> extra = {}) {
    // Extra rows only enter the catalog. A caller that wants packages behind them links those
    // itself.
    std::vector<Row> rows = {{"hammerer", "character"}, {"hammer", "weapons"}, {"tree", "props"}};
    rows.insert(rows.end(), extra.begin(), extra.end());
    f.catalog(rows);
    f.link("character", "hammerer", "hammerer");
    f.link("weapons", "hammer", "hammer");
    f.link("props", "tree", "tree");
}

TEST(ContentPreview, DrawsASoundDirectoryIntoTheOutputDirectory) {
    Fixture f;
    ASSERT_FALSE(f.root().empty());
    minimal(f);
    // Neither "out" nor "sheets" exists yet, so the program has to create both levels.
    const auto outcome = f.run(f.root() / "out" / "sheets");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    for (const char* sheet : {"character.png", "weapons.png", "props.png"})
        EXPECT_TRUE(fs::is_regular_file(f.root() / "out" / "sheets" / sheet)) << sheet;
}

TEST(ContentPreview, EveryFaultIsOneErrorLineAndStatusOne) {
    struct Case {
        const char* what;
        void (*spoil)(const Fixture&);
        std::string must_contain;
    };
    const Case cases[] = {
        {"mesh index past the vertices",
         [](const Fixture& f) {
             minimal(f);
             // The link must go first: opening it for writing would follow it and overwrite the
             // real package in the source tree.
             fs::remove(f.content() / "packages" / "props" / "tree.json");
             std::string text = engine::read_file(kPackages / "props" / "tree.json").value();
             // The 12 characters replaced are the key and its opening bracket, so the three bad
             // indices come before the existing ones as one more triangle. If the key is not
             // found, replace throws and the test fails instead of running on an unspoiled
             // package.
             text.replace(text.find("\"indices\": ["), 12, "\"indices\": [99999, 99999, 99999, ");
             Fixture::write(f.content() / "packages" / "props" / "tree.json", text);
         },
         "has invalid mesh geometry\")"},
        {"asset type that climbs out",
         [](const Fixture& f) {
             minimal(f, {{"x", "../.."}});
         },
         "an Asset type this content boundary does not know"},
        {"asset key that climbs out",
         [](const Fixture& f) {
             minimal(f, {{"../../tree", "props"}});
         },
         "names no plain file"},
        {"catalog that never ends",
         [](const Fixture& f) {
             fs::create_directories(f.content());
             fs::create_symlink("/dev/zero", f.content() / "world_catalog.json");
         },
         "world_catalog.json: not a regular file"},
        {"sheet too large",
         [](const Fixture& f) {
             std::vector<Row> props;
             // These 70 keys, tree0 to tree69, join the plain "tree" of minimal, which makes the
             // 71 in the expected message.
             for (int i = 0; i < 70; ++i) props.push_back({"tree" + std::to_string(i), "props"});
             minimal(f, props);
             for (const Row& row : props) f.link("props", row.key, "tree");
         },
         "the props sheet would hold 71 assets"},
        {"output directory under a file",
         [](const Fixture& f) {
             minimal(f);
             // A regular file now holds the name "out", so the directory "out/sheets" cannot be
             // made beneath it.
             Fixture::write(f.root() / "out", "a file, not a directory");
         },
         "cannot create"},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_FALSE(f.root().empty());
        c.spoil(f);
        const auto outcome = f.run(f.root() / "out" / "sheets");
        EXPECT_EQ(outcome.status, 1) << c.what;
        EXPECT_TRUE(outcome.errors.starts_with("Error: ")) << c.what << ": " << outcome.errors;
        // The first newline must be the last character, hence one line. Empty output would pass
        // here, as npos equals 0 - 1 in std::size_t; the "Error: " check above catches that case.
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << c.what << ": " << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.must_contain), std::string::npos) << c.what << ": " << outcome.errors;
        // Nothing lands beside the fixture.
        EXPECT_FALSE(fs::exists(f.root().parent_path() / "props.png")) << c.what;
    }
}

}  // namespace
