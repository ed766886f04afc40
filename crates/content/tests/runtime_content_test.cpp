// Loading the content catalog: the two walks over the rows, references, filing, the hammer checks,
// the lookups, and the content built into the program.
#include <gtest/gtest.h>

#include <functional>

#include "content_fixture.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace {

using namespace zandrel_content::manifest;
using fixture::ContentSet;
using nlohmann::json;

// Some faults cannot be set on a RuntimeManifest and written out, such as another asset_category,
// because package_json writes a constant there. This applies the edit to the JSON in between.
std::string edited_json(const RuntimeManifest& m, const std::function<void(json&)>& edit) {
    json j = fixture::package_json(m);
    edit(j);
    return j.dump();
}

TEST(RuntimeContentLoad, SoundSetIsFiledAndReferencesResolved) {
    auto content = fixture::sound_content().load();
    ASSERT_TRUE(content) << content.error().text();
    EXPECT_EQ(content->character_manifests.size(), 2u);
    // The hammer has a member of its own and is not filed with the weapons, so looking it up as a
    // weapon gives null.
    EXPECT_EQ(content->hammer.asset_key, "hammer");
    EXPECT_EQ(content->weapon("hammer"), nullptr);
    ASSERT_NE(content->prop("tree"), nullptr);
    // Lookups answer null for a miss instead of failing: an empty key, a key in other case, and a
    // key filed under another kind all count as misses.
    EXPECT_EQ(content->prop(""), nullptr);
    EXPECT_EQ(content->character("Mage"), nullptr);
    EXPECT_EQ(content->item("tree"), nullptr);

    const RuntimeManifest* mage = content->character("mage");
    ASSERT_NE(mage, nullptr);
    // The mage fixture's last component refers to another asset, and the fault cases below rely on
    // that position when they call components.back().
    const RuntimeComponent& belly = mage->components.back();
    // Resolving the reference puts the referenced asset's components into this one, in order, with
    // "ring" second.
    ASSERT_EQ(belly.source_components.size(), 2u);
    EXPECT_EQ(belly.source_components[1].name, "ring");
    EXPECT_TRUE(belly.source_components[1].source_components.empty());  // one level deep

    const auto again = fixture::sound_content().load();
    // Two separate loads must give equal content, and the first operand keeps a failed load from
    // being dereferenced.
    EXPECT_TRUE(again && *again == *content);
}

TEST(RuntimeContentLoad, IdsAreSortedByteWise) {
    ContentSet set = fixture::sound_content();
    // Keys are added out of order. By bytes, 'Z' (0x5A) sorts before 'h' (0x68), and a prefix
    // sorts before the longer key, which gives Zed, hammerer, ma, mage, mage_b.
    for (const char* key : {"mage_b", "Zed", "ma"}) {
        RuntimeManifest m = fixture::manifest(key, "character");
        set.add(m);
    }
    auto content = set.load();
    ASSERT_TRUE(content) << content.error().text();
    std::vector<std::string> ids;
    for (const auto& id : content->ids()) ids.emplace_back(id.text());
    EXPECT_EQ(ids, (std::vector<std::string>{"Zed", "hammerer", "ma", "mage", "mage_b"}));
}

// Each case makes its change to a fresh sound set and expects the exact message. Where a case
// holds two faults, the expected text fixes which check speaks first.
TEST(RuntimeContentLoad, FaultTable) {
    struct Case {
        const char* what;
        std::function<void(ContentSet&)> edit;
        // Null means the rest of the message is the parser's own wording, so only its prefix is
        // compared.
        const char* message;
    };
    // Only the package text changes here; the catalog row stays as it was, which is how a row and
    // its package are made to disagree.
    auto replace = [](ContentSet& set, const std::string& type, const std::string& key, std::string text) {
        set.packages[{type, key}] = std::move(text);
    };
    const Case cases[] = {
        {"no rows", [](ContentSet& s) { s = ContentSet{}; },
         "character catalog contains no loadable character manifests"},
        {"no hammer row", [](ContentSet& s) { s.catalog.assets.erase(s.catalog.assets.begin()); },
         "catalog is missing Hammer"},
        {"hammer row of type symbols",
         [](ContentSet& s) {
             // The package is stored under the new type as well, so it can be found. The load
             // still reports the hammer as missing, unlike the props case further down, where the
             // hammer is found and then refused for its type.
             s.catalog.assets[0].asset_type = "symbols";
             s.packages[{"symbols", "hammer"}] = fixture::package_json(fixture::hammer()).dump();
         },
         "catalog is missing Hammer"},
        {"unknown type needs no package; a later missing package is reported first",
         [](ContentSet& s) {
             // The unknown type is in the first row and box in the last, yet box is reported.
             // Packages are thus fetched for the later rows before an unknown type is refused, and
             // cloud's own lack of a package is not reported.
             s.catalog.assets.insert(s.catalog.assets.begin(), {"cloud", "weather", "single"});
             s.catalog.assets.push_back({"box", "props", "single"});
         },
         "missing embedded props asset box"},
        {"unknown type",
         [](ContentSet& s) {
             s.catalog.assets.push_back({"cloud", "weather", "single"});
         },
         "catalog names cloud as `weather`, an Asset type this content boundary does not know"},
        {"category before type",
         [](ContentSet& s) {
             // Both the type and the category are wrong in this row, and the category is the one
             // reported.
             s.catalog.assets.push_back({"cloud", "weather", "multi"});
         },
         "cloud uses unsupported asset category multi"},
        {"package version names the package's own key",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::tree();
             // The row still says tree, so the expected "shrub" shows that this message takes its
             // name from the package.
             m.asset_key = "shrub";
             m.schema_version = 23;
             replace(s, "props", "tree", fixture::package_json(m).dump());
         },
         "shrub uses unsupported schema 23"},
        {"unreadable package", [&](ContentSet& s) { replace(s, "props", "tree", "{"); }, nullptr},
        {"conversion failure",
         [&](ContentSet& s) {
             // The text is valid JSON with every key present, so it fails only when converted, and
             // the load puts "cannot parse tree: " in front of that message.
             replace(s, "props", "tree", edited_json(fixture::tree(), [](json& j) { j["asset_id"] = ""; }));
         },
         "cannot parse tree: tree carries no asset identity"},
        {"character key differs from its row",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::mage();
             m.asset_key = "magus";
             replace(s, "character", "mage", fixture::package_json(m).dump());
         },
         "manifest asset key does not match its package"},
        {"character of another type",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::mage();
             // The key is right here and only the type differs, but the message is the same as for
             // a wrong key: one check covers both.
             m.asset_type = "props";
             replace(s, "character", "mage", fixture::package_json(m).dump());
         },
         "manifest asset key does not match its package"},
        {"validation error passes through",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::tree();
             // An empty component list reads without error, so this fault is left for validation
             // to find.
             m.components.clear();
             replace(s, "props", "tree", fixture::package_json(m).dump());
         },
         "tree has invalid asset metadata"},
        {"component fault names the component",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::mage();
             // Four indices do not make whole triangles. The message names the component, body,
             // and not the mage that owns it.
             m.components[0].mesh->indices = {0, 1, 2, 3};
             replace(s, "character", "mage", fixture::package_json(m).dump());
         },
         "body has invalid mesh geometry"},
        {"hammerer without socket",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::hammerer();
             m.attachment_frames.clear();
             replace(s, "character", "hammerer", fixture::package_json(m).dump());
         },
         "hammerer is missing attachment frame weapon_socket_primary"},
        {"reference without identity",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::mage();
             // The key still names an asset that exists; a reference must carry the identity too
             // and have it match.
             m.components.back().source_asset_id.reset();
             replace(s, "character", "mage", fixture::package_json(m).dump());
         },
         "referenced asset orb does not carry the identity the reference names"},
        {"reference to an uncatalogued key",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::mage();
             // The old identity is left in place, but the lookup by key fails first.
             m.components.back().source_asset_key = "ghost";
             replace(s, "character", "mage", fixture::package_json(m).dump());
         },
         "missing referenced asset ghost"},
        {"referenced package of another key",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::orb();
             // The message uses the key the reference gave, orb, and not the sphere the package
             // claims.
             m.asset_key = "sphere";
             replace(s, "symbols", "orb", fixture::package_json(m).dump());
         },
         "referenced asset orb is not a Single Asset"},
        {"referenced package version",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::orb();
             // A newer schema is refused just as an older one is.
             m.schema_version = 25;
             replace(s, "symbols", "orb", fixture::package_json(m).dump());
         },
         "referenced asset orb uses unsupported schema 25"},
        {"referenced package unreadable",
         [&](ContentSet& s) {
             replace(s, "symbols", "orb",
                     edited_json(fixture::orb(), [](json& j) { j["asset_category"] = "set"; }));
         },
         "cannot parse referenced asset orb: orb has unsupported asset category set"},
        {"hammer of the wrong type",
         [&](ContentSet& s) {
             // Row, storage key and package type are all changed to props so that they agree,
             // which leaves the hammer's own type check as the only one to fail.
             s.catalog.assets[0].asset_type = "props";
             replace(s, "props", "hammer",
                     edited_json(fixture::hammer(), [](json& j) { j["asset_type"] = "props"; }));
         },
         "Hammer must be a single weapons Asset"},
        {"hammer frames in order",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::hammer();
             // The second and third frames are both removed, but only one name is reported: the
             // check stops at the first missing frame.
             m.attachment_frames.erase(m.attachment_frames.begin() + 1, m.attachment_frames.begin() + 3);
             replace(s, "weapons", "hammer", fixture::package_json(m).dump());
         },
         "hammer is missing attachment frame grip_secondary"},
        {"hammer without attack region",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::hammer();
             // Role names are case-sensitive, so "Attack" is an unknown role and fails region
             // validation. The next case uses the valid role "hurt" and gets past that to the
             // hammer's own rule.
             m.regions[0].role = "Attack";
             replace(s, "weapons", "hammer", fixture::package_json(m).dump());
         },
         "hammer has invalid authored Regions"},
        {"hammer whose only region is a hurt region",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::hammer();
             m.regions[0].role = "hurt";
             replace(s, "weapons", "hammer", fixture::package_json(m).dump());
         },
         "Hammer must author at least one attack Region"},
        {"empty character key",
         [&](ContentSet& s) {
             RuntimeManifest m = fixture::manifest("", "character");
             s.add(m);
         },
         "character catalog contains an empty asset key"},
    };
    for (const Case& c : cases) {
        ContentSet set = fixture::sound_content();
        c.edit(set);
        auto content = set.load();
        // The error may be read only after this assertion, since a successful load holds none.
        ASSERT_FALSE(content) << c.what;
        if (c.message) {
            EXPECT_EQ(content.error().text(), c.message) << c.what;
        } else {
            // rfind with start 0 can match only at the beginning, so a result of 0 means the
            // message starts with this prefix.
            EXPECT_EQ(content.error().text().rfind("cannot parse tree: ", 0), 0u)
                << c.what << ": " << content.error().text();
        }
    }
}

TEST(RuntimeContentLoad, RowsFileByTheirOwnKeyAndLaterTextsWin) {
    ContentSet set = fixture::sound_content();
    // This text disagrees with its row in both key and type. It still causes no error, because the
    // later text for "tree" takes its place before filing.
    RuntimeManifest shrub = fixture::tree();
    shrub.asset_key = "shrub";
    shrub.asset_type = "items";
    set.packages[{"props", "tree"}] = fixture::package_json(shrub).dump();
    // A second row with the key "tree" replaces the first row's text for both rows.
    RuntimeManifest later = fixture::tree();
    later.components[0].name = "stump";
    // The same text ends up under both props and terrain, so the row's type decides where a
    // manifest is filed, not the type inside the package.
    set.add_text("terrain", "tree", fixture::package_json(later).dump());
    auto content = set.load();
    ASSERT_TRUE(content) << content.error().text();
    ASSERT_NE(content->prop("tree"), nullptr);
    EXPECT_EQ(content->prop("tree")->components[0].name, "stump");
    EXPECT_EQ(content->terrain("tree")->components[0].name, "stump");
    // Nothing is filed under the key shrub, since the text that carried it was replaced.
    EXPECT_EQ(content->prop("shrub"), nullptr);
}

TEST(RuntimeContentLoad, CatalogTextChecks) {
    const ContentSet set = fixture::sound_content();
    EXPECT_EQ(RuntimeContent::load("[", set.loader()).error().text().rfind("cannot parse world catalog: ", 0),
              0u);
    // These are the versions on either side of the supported 4. The asset list is empty, so the
    // message also shows that the version is checked before the lack of characters is noticed.
    for (const int version : {3, 5})
        EXPECT_EQ(RuntimeContent::load(json{{"schema_version", version}, {"assets", json::array()}}.dump(),
                                       set.loader())
                      .error()
                      .text(),
                  "world catalog uses unsupported schema " + std::to_string(version));
}

TEST(RuntimeContentLoad, ComponentWithMeshIsNoReference) {
    ContentSet set = fixture::sound_content();
    RuntimeManifest m = fixture::mage();
    // A component's own mesh takes precedence: its source key is then not followed and its
    // source_components stay empty.
    m.components.back().mesh = fixture::unit_square();
    m.components.back().source_asset_key = "ghost";  // would fail if it were resolved
    set.packages[{"character", "mage"}] = fixture::package_json(m).dump();
    auto content = set.load();
    ASSERT_TRUE(content) << content.error().text();
    EXPECT_TRUE(content->character("mage")->components.back().source_components.empty());
}

TEST(EmbeddedContent, TableMatchesCatalogAndLoads) {
    auto catalog = read_catalog(embedded_world_catalog());
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ(catalog->schema_version, 4u);
    const auto packages = embedded_packages();
    // Equal counts, the strict order below and the matching row found for each package together
    // mean that every catalog row has exactly one package.
    ASSERT_EQ(packages.size(), catalog->assets.size());
    for (std::size_t i = 0; i < packages.size(); ++i) {
        if (i > 0) {
            // Strictly less-than on type and then key makes the table both sorted and free of
            // duplicates.
            EXPECT_LT(std::tie(packages[i - 1].asset_type, packages[i - 1].asset_key),
                      std::tie(packages[i].asset_type, packages[i].asset_key));
        }
        // Packages are read one at a time before the full load, so a failure names the package at
        // fault.
        auto m = read_manifest(packages[i].json);
        ASSERT_TRUE(m) << packages[i].asset_key << ": " << m.error();
        EXPECT_EQ(m->asset_key, packages[i].asset_key);
        EXPECT_EQ(m->asset_type, packages[i].asset_type);
        EXPECT_EQ(m->schema_version, 24u);
        // Key and type come from the package's own text, already compared with the table, so
        // table, text and catalog must all agree.
        const bool catalogued =
            std::any_of(catalog->assets.begin(), catalog->assets.end(), [&](const auto& row) {
                return row.asset_key == m->asset_key && row.asset_type == m->asset_type &&
                       row.asset_category == "single";
            });
        EXPECT_TRUE(catalogued) << m->asset_key;
    }

    auto content = RuntimeContent::load_embedded();
    ASSERT_TRUE(content) << content.error().debug();
    // from_text is dereferenced directly, so these two keys must be valid character ids.
    EXPECT_TRUE(content->contains_character(*CharacterId::from_text("hammerer")));
    EXPECT_TRUE(content->contains_character(*CharacterId::from_text("mage")));
    EXPECT_NE(content->prop("tree"), nullptr);
    const auto ids = content->ids();
    // Built-in ids must come out in the order of CharacterId's own less-than.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Loading again must give equal content, so the result does not depend on the first load.
    EXPECT_TRUE(*RuntimeContent::load_embedded() == *content);
}

}  // namespace
