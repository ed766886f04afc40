// Embedded documents and the reader layer: loading every embedded document, and the reader's
// throughput on a multi-megabyte JSON text shaped like the content catalog, next to a bare simdjson
// parse of the same bytes.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/reader/record.hpp"
#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_design/game_design.hpp"
#include "zandrel_design/tuning.hpp"

namespace catalog {

using engine::reader::Node;
using engine::reader::Rules;
using engine::reader::Status;

// Position and scale take their length from the text, not from the type. The generated JSON gives
// each two numbers, so one filled Transform owns two separate heap blocks.
struct Transform {
    std::vector<float> position;
    float rotation = 0.0f;
    std::vector<float> scale;
};
struct Region {
    std::string fill;
    // Each point is a vector of its own. With 24 points in each of 4,800 generated regions (400
    // packages of 12 components), filling this field makes 115,200 small vectors, a cost the bare
    // parse does not have.
    std::vector<std::vector<float>> points;
};
struct Component {
    std::string component_id;
    std::string name;
    // The generated text has null here for component 0 of each package and "c0" for the other
    // eleven, so both cases get read.
    std::optional<std::string> parent_component_id;
    Transform local_transform;
    std::vector<Region> regions;
};
struct Package {
    std::uint32_t schema_version = 0;
    std::string asset_key;
    std::vector<Component> components;
};
struct Catalog {
    std::uint32_t schema_version = 0;
    std::vector<Package> packages;
};

// Ties each JSON key to the member that receives it. These overloads share a namespace with their
// record types, so argument-dependent lookup can find them from the reader's templates. A new
// required field needs a member, an entry here and a key in text().
Status read_value(Node node, Transform& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "Transform", required("position", &Transform::position),
                       required("rotation", &Transform::rotation), required("scale", &Transform::scale));
}
Status read_value(Node node, Region& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "Region", required("fill", &Region::fill),
                       required("points", &Region::points));
}
Status read_value(Node node, Component& out, const Rules& rules) {
    using namespace engine::reader;
    // The parent is the one optional key among these records, although text() writes it for every
    // component.
    return read_record(
        node, out, rules, "Component", required("component_id", &Component::component_id),
        required("name", &Component::name), optional("parent_component_id", &Component::parent_component_id),
        required("local_transform", &Component::local_transform), required("regions", &Component::regions));
}
Status read_value(Node node, Package& out, const Rules& rules) {
    using namespace engine::reader;
    // The generated packages also carry a note object, which has no entry in this list and no
    // member to hold it; it is extra nested input for the parsers.
    return read_record(node, out, rules, "Package", required("schema_version", &Package::schema_version),
                       required("asset_key", &Package::asset_key),
                       required("components", &Package::components));
}
Status read_value(Node node, Catalog& out, const Rules& rules) {
    using namespace engine::reader;
    return read_record(node, out, rules, "Catalog", required("schema_version", &Catalog::schema_version),
                       required("packages", &Catalog::packages));
}

// About 4 MB of packages with nested components, transforms and point lists; deterministic.
const std::string& text() {
    // Built on the first call and kept until the program ends. The benchmarks take the reference
    // before their timed loops, so generation is not measured and they all work on the same bytes.
    static const std::string json = [] {
        std::string out = R"({"schema_version":4,"packages":[)";
        std::uint32_t state = 12345;
        const auto next = [&] {
            // Unsigned arithmetic wraps modulo 2^32, so each run gives the same sequence. The top
            // 24 bits are scaled to the range from -10 up to, but not including, 10: the first
            // step from 12345 gives state 87628868, then 342300 after the shift, and the text
            // -9.591947.
            state = state * 1664525u + 1013904223u;
            return std::to_string(static_cast<double>(state >> 8) / 16777216.0 * 20.0 - 10.0);
        };
        // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on chained string sums.
        const auto add = [&](std::initializer_list<std::string_view> pieces) {
            // The views may point at temporary strings that die at the end of the calling
            // statement, so the bytes are copied at once. The braces around the arguments also fix
            // left-to-right evaluation, which keeps the next() values in written order.
            for (std::string_view piece : pieces) out.append(piece);
        };
        for (int p = 0; p < 400; ++p) {
            // The separator comes before each element except the first: p = 0 adds an empty piece,
            // p = 1 a comma. Components and points do the same.
            add({p ? "," : "", R"({"schema_version":24,"asset_key":"asset_)", std::to_string(p),
                 R"(","note":{"author":"generator","tags":["a","b"]},"components":[)"});
            for (int c = 0; c < 12; ++c) {
                add({c ? "," : "", R"({"component_id":"c)", std::to_string(c), R"(","name":"part_)",
                     std::to_string(c), R"(","parent_component_id":)", c ? "\"c0\"" : "null",
                     R"(,"local_transform":{"position":[)", next(), ",", next(), R"(],"rotation":)", next(),
                     R"(,"scale":[1.0,1.0]},"regions":[{"fill":"#7a5c3e","points":[)"});
                for (int i = 0; i < 24; ++i) add({i ? ",[" : "[", next(), ",", next(), "]"});
                add({"]}]}"});
            }
            add({"]}"});
        }
        add({"]}"});
        return out;
    }();
    return json;
}

}  // namespace catalog

namespace {

void EmbeddedDocuments(benchmark::State& state) {
    for (auto _ : state) {
        // All three results are locals of the loop body, so the measured time includes destroying
        // them.
        auto config = zandrel_configs::load_embedded();
        auto tuning = zandrel_design::load_zandrel_embedded();
        auto design = zandrel_design::load_embedded();
        if (!config || !tuning || !design) state.SkipWithError("an embedded document failed");
        benchmark::DoNotOptimize(design);
    }
}
BENCHMARK(EmbeddedDocuments)->Unit(benchmark::kMicrosecond);

void DesignRecordsOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The last of the three loads in EmbeddedDocuments on its own; the gap between the two
        // times is roughly the cost of the other two.
        auto design = zandrel_design::load_embedded();
        benchmark::DoNotOptimize(design);
    }
}
BENCHMARK(DesignRecordsOnly)->Unit(benchmark::kMicrosecond);

void BareSimdjsonParse(benchmark::State& state) {
    const std::string& text = catalog::text();
    // Declared outside the loop so that its buffers are reused between iterations. The root
    // element is only a view into this parser and is valid until the next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // A pointer and a length promise no spare bytes after the text, so simdjson first copies
        // it into a padded buffer of its own, and that copy is part of the measured time.
        if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
            state.SkipWithError("parse");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BareSimdjsonParse)->Unit(benchmark::kMillisecond);

void ReaderTree(benchmark::State& state) {
    const std::string& text = catalog::text();
    // Benchmark arguments are plain integers, so the enum value is cast to one at registration and
    // back here.
    const auto parser = static_cast<engine::reader::JsonParser>(state.range(0));
    for (auto _ : state) {
        auto document = engine::reader::parse_json(text, parser);
        if (!document) state.SkipWithError("parse");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(parser == engine::reader::JsonParser::Fast ? "simdjson" : "nlohmann SAX");
}
BENCHMARK(ReaderTree)
    ->Arg(static_cast<int>(engine::reader::JsonParser::Fast))
    ->Arg(static_cast<int>(engine::reader::JsonParser::Sax))
    ->Unit(benchmark::kMillisecond);

void ReaderRecords(benchmark::State& state) {
    const std::string& text = catalog::text();
    const auto parser = static_cast<engine::reader::JsonParser>(state.range(0));
    for (auto _ : state) {
        // Same bytes and parser choices as ReaderTree, but the result is a filled Catalog;
        // comparing rows with the same label shows what typed records cost over the document
        // alone.
        auto records = engine::reader::read_json<catalog::Catalog>(text, parser);
        // A failure here can come from a record's fields as well as from the JSON syntax, so the
        // reader's own message is passed on.
        if (!records) state.SkipWithError(records.error().to_string().c_str());
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(parser == engine::reader::JsonParser::Fast ? "simdjson" : "nlohmann SAX");
}
BENCHMARK(ReaderRecords)
    ->Arg(static_cast<int>(engine::reader::JsonParser::Fast))
    ->Arg(static_cast<int>(engine::reader::JsonParser::Sax))
    ->Unit(benchmark::kMillisecond);

}  // namespace
