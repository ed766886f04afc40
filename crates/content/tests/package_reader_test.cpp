// Reading package texts: defaults, skipped keys, refused forms and the conversion messages.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <span>

#include "engine/core/utf8.hpp"
#include "fixture.hpp"
#include "package_json.hpp"
#include "zandrel_content/detail/package_readers.hpp"
#include "zandrel_content/package.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace {

using namespace zandrel_content::manifest;
using nlohmann::json;

// Each call parses a fresh value, so one case's edits cannot leak into the next. The single
// component has only its required keys, which lets the tests add one optional key at a time.
json minimal_package() {
    return json::parse(R"({
        "schema_version": 24, "asset_id": "asset_3", "asset_key": "box", "asset_type": "props",
        "asset_category": "single", "asset_pivot": [0, 0.5],
        "components": [{"component_id": "c", "name": "lid", "z_index": 2,
                        "local_transform": {"position": [1, 2], "rotation_radians": 0, "scale": [1, 1]}}]
    })");
}

TEST(ReadManifest, AbsentKeysTakeTheirDefaults) {
    // The reader takes text, so the JSON value is dumped first. The ASSERT below must come before
    // any use of m, because a failed read holds an error and no manifest.
    auto m = read_manifest(minimal_package().dump());
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->presentation.authored_facing, AuthoredFacing::neutral);
    EXPECT_TRUE(m->attachment_frames.empty());
    EXPECT_TRUE(m->regions.empty());
    EXPECT_EQ(m->asset_pivot, Point(0, 0.5f));
    const RuntimeComponent& c = m->components.at(0);
    EXPECT_EQ(c.z_index, 2);
    // Depth is the one component default checked here that is neither empty nor zero: an absent
    // key gives 0.1f.
    EXPECT_EQ(c.projection_depth_meters, 0.1f);
    // The optionals are tested for presence together, so a single one that is set fails the check,
    // though the failure does not say which.
    EXPECT_FALSE(c.component_pivot || c.local_pivot || c.parent_component_id || c.mesh ||
                 c.projection_depth_corners);
    EXPECT_TRUE(c.source_components.empty());
}

// Every case edits its own minimal package, must read without error, and then checks the one value
// the edit was about.
TEST(ReadManifest, AcceptedForms) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::function<void(const RuntimeManifest&)> check;
    };
    const Case cases[] = {
        {"empty presentation", [](json& j) { j["presentation"] = json::object(); },
         [](const RuntimeManifest& m) {
             EXPECT_EQ(m.presentation.authored_facing, AuthoredFacing::neutral);
         }},
        {"facing top",
         [](json& j) {
             j["presentation"] = {{"authored_facing", "top"}};
         },
         [](const RuntimeManifest& m) { EXPECT_EQ(m.presentation.authored_facing, AuthoredFacing::top); }},
        {"nulls mean none",
         [](json& j) {
             // An explicit null on an optional key has to give the same result as leaving the key
             // out.
             j["components"][0]["parent_component_id"] = nullptr;
             j["components"][0]["mesh"] = nullptr;
         },
         [](const RuntimeManifest& m) {
             EXPECT_FALSE(m.components[0].parent_component_id || m.components[0].mesh);
         }},
        {"exporter keys and unknown keys are skipped",
         [](json& j) {
             j["display_name"] = "Box";
             // The skipped value nests an object in an array in an object, so skipping must pass
             // over the whole value and resume at the next key.
             j["coordinate_system"] = {{"x", "right"}, {"nested", {1, 2, {{"deep", true}}}}};
             j["z_order"] = {{"rule", "ascending"}};
             // Key names match by exact case. If this one matched asset_key, the number 5 would
             // clash with its text value and the read would fail.
             j["Asset_Key"] = 5;
             j["components"][0]["kind"] = "shape";
         },
         [](const RuntimeManifest& m) { EXPECT_EQ(m.asset_key, "box"); }},
        {"stroke runs keep only closed; integer width",
         [](json& j) {
             // The width is written as the integer 1 although the field is a float. The cap, join,
             // run_id, edge_ids and centerline_points keys have no place in the result and must be
             // passed over at both levels.
             j["components"][0]["contour_stroke_mesh"] = {{"has_outline", false},
                                                          {"stroke_width_meters", 1},
                                                          {"vertices", json::array()},
                                                          {"indices", json::array()},
                                                          {"cap", "round"},
                                                          {"join", {{"kind", "miter"}}},
                                                          {"runs",
                                                           {{{"closed", true},
                                                             {"run_id", "r"},
                                                             {"edge_ids", {"e1"}},
                                                             {"centerline_points", {{0, 1}}}}}}};
         },
         [](const RuntimeManifest& m) {
             const auto& stroke = *m.components[0].contour_stroke_mesh;
             EXPECT_EQ(stroke.stroke_width_meters, 1.0f);
             // A run is built here from its closed flag alone, so this equality checks both the
             // flag and that exactly one run was read.
             EXPECT_EQ(stroke.runs, std::vector<RuntimeStrokeRun>{{true}});
         }},
        {"component region without vertices",
         [](json& j) {
             // Triple braces make an array holding one object. The vertices and indices keys are
             // left out on purpose, and the region must still read, with both lists empty.
             j["regions"] = {{{"region_id", "r"},
                              {"name", "r"},
                              {"role", "hurt"},
                              {"geometry_source", "component"},
                              {"source_component_id", "c"}}};
         },
         [](const RuntimeManifest& m) {
             EXPECT_TRUE(m.regions.at(0).vertices.empty() && m.regions[0].indices.empty());
         }},
        {"f32 overflow becomes infinity",
         [](json& j) {
             // 1e39 fits a double but is above the largest float, about 3.4e38. Narrowing gives
             // infinity and the read still succeeds, so reading alone does not guarantee finite
             // coordinates.
             j["asset_pivot"] = {1e39, 0};
         },
         [](const RuntimeManifest& m) { EXPECT_TRUE(std::isinf(m.asset_pivot.x)); }},
        {"negative layer", [](json& j) { j["components"][0]["z_index"] = -2147483648LL; },
         [](const RuntimeManifest& m) { EXPECT_EQ(m.components[0].z_index, INT32_MIN); }},
        {"old version reads", [](json& j) { j["schema_version"] = 23; },
         [](const RuntimeManifest& m) { EXPECT_EQ(m.schema_version, 23u); }},
        {"empty components read", [](json& j) { j["components"] = json::array(); },
         [](const RuntimeManifest& m) { EXPECT_TRUE(m.components.empty()); }},
    };
    for (const Case& c : cases) {
        json j = minimal_package();
        c.edit(j);
        auto m = read_manifest(j.dump());
        // The error is evaluated only when the assertion fails, so streaming m.error() is harmless
        // for a successful read.
        ASSERT_TRUE(m) << c.what << ": " << m.error();
        c.check(*m);
    }
}

TEST(ReadManifest, RefusedForms) {
    // The dump starts with an opening brace, so base.substr(1) can follow a handwritten brace and
    // first member. That is how the cases below get a repeated asset_key, which a json object
    // cannot hold.
    const std::string base = minimal_package().dump();
    struct Case {
        const char* what;
        std::string text;
        const char* must_contain;
    };
    // Faults that can be expressed as JSON values go through this helper; trailing text, a
    // byte-order mark or a bad byte must be joined on as raw text.
    auto edited = [](const std::function<void(json&)>& edit) {
        json j = minimal_package();
        edit(j);
        return j.dump();
    };
    const Case cases[] = {
        {"frames as null", edited([](json& j) { j["attachment_frames"] = nullptr; }), ""},
        {"facing up", edited([](json& j) {
             j["presentation"] = {{"authored_facing", "up"}};
         }),
         "authored_facing"},
        {"facing Left", edited([](json& j) {
             // Facing names are case-sensitive too: "Left" is refused just as the unknown "up" is,
             // and both messages must name the key.
             j["presentation"] = {{"authored_facing", "Left"}};
         }),
         "authored_facing"},
        {"facing of the wrong kind", edited([](json& j) {
             j["presentation"] = {{"authored_facing", 1}};
         }),
         "enum AuthoredFacing"},
        {"key in other case only", edited([](json& j) {
             // The value is present under Asset_Key only, so the required key counts as missing
             // and the message must name it in its proper case.
             j["Asset_Key"] = j["asset_key"];
             j.erase("asset_key");
         }),
         "asset_key"},
        {"missing asset_id and components reports asset_id", edited([](json& j) {
             // With two required keys gone, the message must mention asset_id, whatever order they
             // are erased in.
             j.erase("components");
             j.erase("asset_id");
         }),
         "asset_id"},
        {"z_index with a fraction", edited([](json& j) { j["components"][0]["z_index"] = 1.5; }), "z_index"},
        {"negative schema_version", edited([](json& j) { j["schema_version"] = -1; }), "schema_version"},
        {"three-number point", edited([](json& j) {
             j["asset_pivot"] = {1, 2, 3};
         }),
         "asset_pivot"},
        {"component of the wrong kind", edited([](json& j) { j["components"][0] = 7; }),
         "struct RuntimeComponent"},
        {"duplicate asset_key", R"({"asset_key": "box", )" + base.substr(1), "asset_key"},
        {"trailing text", base + " x", ""},
        {"not JSON", "{", ""},
        {"byte-order mark", "\xEF\xBB\xBF" + base, "byte-order mark"},
        {"a byte that is not UTF-8",
         R"({"x": "b)"
         "\xff"
         R"(x", )" +
             base.substr(1),
         "last read: '\"b\\xff'"},
    };
    for (const Case& c : cases) {
        auto m = read_manifest(c.text);
        ASSERT_FALSE(m) << c.what;
        // An empty must_contain is found at position 0 of any message, so those cases check only
        // that the text is refused.
        EXPECT_NE(m.error().find(c.must_contain), std::string::npos) << c.what << ": " << m.error();
        // The message may quote the input, and one case holds the byte 0xFF. It must appear
        // escaped as the four characters \xff, or the message itself would stop being valid UTF-8.
        EXPECT_TRUE(engine::utf8::is_valid(m.error())) << c.what << ": " << m.error();
    }
}

TEST(ReadManifest, ConversionMessagesCarryNoPosition) {
    json j = minimal_package();
    // Two faults are planted at once. The empty identity is reported first, and the category shows
    // up only after the identity is restored, which fixes the order of the conversion checks.
    j["asset_id"] = "";
    j["asset_category"] = "multi";
    // Comparing the whole message, not a part of it, is what proves that no line or column is
    // attached.
    EXPECT_EQ(read_manifest(j.dump()).error(), "box carries no asset identity");
    j["asset_id"] = "asset_3";
    EXPECT_EQ(read_manifest(j.dump()).error(), "box has unsupported asset category multi");
}

TEST(ReadManifest, FixtureRoundTrip) {
    // One extra component, region and frame are added so that each list package_json writes has an
    // entry to carry through.
    RuntimeManifest m = fixture::manifest("tree");
    m.components.push_back(fixture::child("leaf", "body"));
    m.regions.push_back(fixture::authored_region("stump", "collision", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}));
    m.attachment_frames.push_back(fixture::frame("grip_primary", {0.25f, -1}));
    auto read = read_manifest(fixture::package_json(m).dump());
    ASSERT_TRUE(read) << read.error();
    // Whole-manifest equality also covers members package_json does not write, so those must hold
    // their defaults in these fixtures.
    EXPECT_EQ(*read, m);
}

// The fast direct reader must read exactly what the shared record reader reads; where it declines
// (alternative forms, any fault) the shared reader decides.
TEST(ReadManifest, DirectReaderAgreesWithTheSharedReader) {
    std::vector<std::string> texts;
    // This variant gathers forms the direct reader must handle itself: a skipped object, a null
    // optional, an integer for a float, an empty object, and 1e39, which overflows to infinity.
    // Infinity equals itself, so the comparison further down still works.
    json skipped = minimal_package();
    skipped["coordinate_system"] = {{"x", "right"}};
    skipped["components"][0]["component_pivot"] = nullptr;
    skipped["components"][0]["local_pivot"] = {0.5, 1e39};
    skipped["components"][0]["projection_depth_meters"] = 3;
    skipped["presentation"] = json::object();
    for (const json& j : {minimal_package(), skipped}) texts.push_back(j.dump());
    // Built-in packages bring real content into the comparison, beyond the two small handmade
    // texts.
    for (const auto& package : embedded_packages()) texts.emplace_back(package.json);
    for (const std::string& text : texts) {
        const auto direct = read_raw_manifest_direct(text);
        // Declining is a failure for these texts; without this check the comparison would have
        // nothing to compare.
        ASSERT_TRUE(direct.has_value()) << text.substr(0, 80);
        const auto shared = read_raw_manifest_shared(text);
        ASSERT_TRUE(shared) << shared.error();
        EXPECT_TRUE(*direct == *shared) << text.substr(0, 80);
    }

    // A component written as an array of its values is left to the shared reader.
    json array_form = minimal_package();
    // Values stand in field order with null for the unset optionals between them, and trailing
    // fields are left off. The transform is positional as well: position [0, 0], rotation 0, scale
    // [1, 1].
    array_form["components"][0] = {"c", "lid", nullptr, 2, nullptr, nullptr, {{0, 0}, 0, {1, 1}}};
    EXPECT_FALSE(read_raw_manifest_direct(array_form.dump()).has_value());
    // read_manifest succeeds on a text the direct reader declined, which shows that it falls back
    // to the shared reader and does not report the decline as an error.
    auto read = read_manifest(array_form.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->components[0].name, "lid");
    EXPECT_FALSE(read_raw_manifest_direct("").has_value());

    // A byte-order mark is not JSON white space: both readers refuse it.
    const std::string marked = "\xEF\xBB\xBF" + minimal_package().dump();
    EXPECT_FALSE(read_raw_manifest_direct(marked).has_value());
    EXPECT_FALSE(read_raw_manifest_shared(marked));
}

// A load copies every text into one padded buffer sized for its largest text; a text read from there,
// after a longer one left its bytes behind, reads as it does from simdjson's own copy, and a buffer too
// small for the text plus padding is passed over.
TEST(ReadManifest, PaddedCopyBufferReadsAsWithout) {
    const std::string plain = minimal_package().dump();
    json renamed = minimal_package();
    renamed["asset_key"] = "crate";
    // Order matters here. "crate" makes the second text two bytes longer than the plain one, and
    // the third is the plain text without its closing brace. If leftovers were read, its final 24
    // would run on into "24}" and the text would wrongly close as version 2424.
    const std::vector<std::string> texts = {plain,
                                            renamed.dump(),
                                            plain.substr(0, plain.size() - 1),
                                            std::string(embedded_packages().front().json),
                                            "{}",
                                            ""};
    std::size_t largest = 0;
    for (const std::string& text : texts) largest = std::max(largest, text.size());
    // simdjson may read up to SIMDJSON_PADDING bytes past the end of a text, so the buffer needs
    // that much room after the largest one. The 'x' filling is not valid JSON, so using it as
    // input would show.
    std::vector<char> scratch(largest + simdjson::SIMDJSON_PADDING, 'x');
    // One parser serves every read below, so state left from a refused text must not affect the
    // next one.
    simdjson::dom::parser parser;
    // Presence is compared first, so both sides hold values or both hold errors when they are
    // read. Refused texts must agree in their exact message.
    const auto same = [](const auto& a, const auto& b) {
        if (a.has_value() != b.has_value()) return false;
        return a ? *a == *b : a.error() == b.error();
    };
    for (const std::string& text : texts) {
        const auto alone = read_manifest(text);
        // This span has exactly the room the text needs. Taking one byte off, as the third check
        // does, makes it too small, and the result must still be the same.
        const std::span<char> fits(scratch.data(), text.size() + simdjson::SIMDJSON_PADDING);
        EXPECT_TRUE(same(read_manifest(text, parser, scratch), alone)) << text.substr(0, 40);
        EXPECT_TRUE(same(read_manifest(text, parser, fits), alone)) << text.substr(0, 40);
        EXPECT_TRUE(same(read_manifest(text, parser, fits.first(fits.size() - 1)), alone))
            << text.substr(0, 40);
    }
    // The catalog goes through the same parser and buffer after all the package texts, the last of
    // which was refused.
    EXPECT_EQ(read_catalog(R"({"schema_version": 4, "assets": []})", parser, scratch)->schema_version, 4u);
}

// Texts near the plain form: the direct reader takes exactly the ones it is meant to, and whatever it
// takes reads as the shared reader reads it. Long plain runs are the direct reader's fast loops, so a
// fault is placed at their start, middle and end.
TEST(ReadManifest, DirectReaderDeclinesAllButThePlainForm) {
    const auto mesh = [](json vertices, json indices) {
        // Capturing by value is required: the returned function outlives the parameters vertices
        // and indices.
        return [=](json& j) { j["components"][0]["mesh"] = {{"vertices", vertices}, {"indices", indices}}; };
    };
    const json square = {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}};
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        bool direct;
    };
    // The limits sit on both sides of a type's range: index 4294967295 is the largest 32-bit
    // unsigned value and is taken, 4294967296 is declined; z_index 2147483648 is one past the
    // signed maximum. A decimal index is declined even when whole, because 1.0 is dumped with its
    // fraction.
    const Case cases[] = {
        {"plain mesh", mesh(square, {0, 1, 2, 0, 2, 3}), true},
        {"whole-number points", mesh({{0, 0}, {1, 0}, {1.5, 1}}, {0, 1, 2}), true},
        {"empty lists", mesh(json::array(), json::array()), true},
        {"index 2^32-1", mesh(square, {0, 1, 4294967295u}), true},
        {"short point first", mesh({{0.5}, {1.5, 0.5}, {1.5, 1.5}}, {0, 1, 2}), false},
        {"long point last", mesh({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5, 0.5}}, {0, 1, 2}), false},
        {"text coordinate midway", mesh({{0.5, 0.5}, {1.5, "x"}, {1.5, 1.5}}, {0, 1, 2}), false},
        {"nested point", mesh({{0.5, 0.5}, {{1.5, 0.5}}, {1.5, 1.5}}, {0, 1, 2}), false},
        {"object point", mesh({{0.5, 0.5}, {{"x", 1.5}}, {1.5, 1.5}}, {0, 1, 2}), false},
        {"point as one number", mesh({0.5, 1.5, 2.5, 3.5, 4.5, 5.5}, json::array()), false},
        {"negative index", mesh(square, {0, 1, -2}), false},
        {"index 2^32", mesh(square, {0, 1, 4294967296}), false},
        {"decimal index", mesh(square, {0, 1.0, 2}), false},
        {"true index", mesh(square, {0, true, 2}), false},
        {"index pair in one list", mesh(square, {0, {1, 2}}), false},
        {"z_index past 32 bits", [](json& j) { j["components"][0]["z_index"] = 2147483648; }, false},
        {"required key null", [](json& j) { j["asset_key"] = nullptr; }, false},
        {"unknown facing",
         [](json& j) {
             j["presentation"] = {{"authored_facing", "up"}};
         },
         false},
        {"number for a flag",
         [](json& j) {
             // JSON numbers do not stand in for booleans, so 1 in place of true makes the direct
             // reader decline.
             j["components"][0]["contour_stroke_mesh"] = {{"has_outline", 1},
                                                          {"stroke_width_meters", 0.1},
                                                          {"vertices", json::array()},
                                                          {"indices", json::array()}};
         },
         false},
        {"unknown values of every kind skipped",
         [](json& j) {
             j["extra"] = {{"a", {1, -2, 3.5, nullptr, true, "s", {{"b", json::array()}}}}};
             // This is 2^64-1, too large for a signed 64-bit integer; an unknown key must be
             // skipped whatever its value's size.
             j["components"][0]["kind"] = 18446744073709551615u;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json j = minimal_package();
        c.edit(j);
        const std::string text = j.dump();
        const auto direct = read_raw_manifest_direct(text);
        EXPECT_EQ(direct.has_value(), c.direct);
        // A declined text is finished here, since agreement is required only for what the direct
        // reader takes.
        if (!direct) continue;
        const auto shared = read_raw_manifest_shared(text);
        ASSERT_TRUE(shared) << shared.error();
        EXPECT_TRUE(*direct == *shared);
    }

    // A repeated key is declined even where the parser keeps both.
    std::string repeated = minimal_package().dump();
    // Position 1 is just after the opening brace, and the inserted member brings its own comma, so
    // the text stays well formed with asset_key in it twice.
    repeated.insert(1, R"("asset_key": "lid",)");
    EXPECT_FALSE(read_raw_manifest_direct(repeated).has_value());
}

TEST(ReadCatalog, RowsAndRefusals) {
    auto catalog = read_catalog(R"({"schema_version": 4, "world_key": "w", "assets": [
        {"asset_key": "tree", "asset_type": "props", "asset_category": "single", "asset_id": "asset_1"}]})");
    ASSERT_TRUE(catalog) << catalog.error();
    // The row compares equal with just three values, so asset_id in the row and world_key beside
    // the list have been skipped.
    EXPECT_EQ(catalog->assets, (std::vector<RuntimeCatalogAsset>{{"tree", "props", "single"}}));
    // A row without its category makes the whole catalog fail, and the message must name the
    // missing key.
    EXPECT_NE(
        read_catalog(R"({"schema_version": 4, "assets": [{"asset_key": "tree", "asset_type": "props"}]})")
            .error()
            .find("asset_category"),
        std::string::npos);
    EXPECT_NE(read_catalog(R"({"schema_version": 4, "assets": 3})").error(), "");
}

}  // namespace
