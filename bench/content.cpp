// Content start-up against a bare JSON parse: loading the built-in content plus every derived catalog,
// next to simdjson parsing the same catalog and package bytes. Target: start-up within 1.5× the bare parse.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "engine/reader/document.hpp"
#include "ratio.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_content/derived/health_mass.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_content/detail/package_readers.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_design/game_design.hpp"

namespace {

using namespace zandrel_content;

const zandrel_design::GameDesign& design() {
    static const zandrel_design::GameDesign loaded = [] {
        auto d = zandrel_design::load_embedded();
        if (!d) std::abort();
        return std::move(d).value();
    }();
    return loaded;
}

// Every catalog start-up derives from the content, client and server side.
auto derive_catalogs(const manifest::RuntimeContent& content) {
    auto hammer = derived::HammerCombatGeometry::from_content(content);
    auto hurt = derived::CharacterHurtGeometryCatalog::from_content(content);
    auto eyes = derived::MageEyeGeometry::from_content(content);
    auto collision = derived::CharacterCollisionGeometryCatalog::from_content(content);
    auto tree = derived::prop_collision_geometry(content, "tree");
    auto health = derived::CharacterHealthCatalog::from_content(content, design().health_geometry);
    auto mass = derived::CharacterMassGeometryCatalog::from_content(content, design().mass_model);
    if (!hammer || !hurt || !eyes || !collision || !tree || !health || !mass) std::abort();
    return std::make_tuple(std::move(hammer).value(), std::move(hurt).value(), std::move(eyes).value(),
                           std::move(collision).value(), std::move(tree).value(), std::move(health).value(),
                           std::move(mass).value());
}

// What start-up leaves for the game: the content and its catalogs. Returned, so that a caller can stop its
// clock before they are freed: freeing them is shutdown's work, not start-up's.
auto content_startup() {
    auto content = manifest::RuntimeContent::load_embedded();
    if (!content) std::abort();
    auto catalogs = derive_catalogs(*content);
    return std::make_pair(std::move(content).value(), std::move(catalogs));
}

void bare_parse(simdjson::dom::parser& parser) {
    simdjson::dom::element root;
    if (parser.parse(manifest::embedded_world_catalog()).get(root) != simdjson::SUCCESS) std::abort();
    for (const auto& package : manifest::embedded_packages()) {
        if (parser.parse(package.json).get(root) != simdjson::SUCCESS) std::abort();
        benchmark::DoNotOptimize(root);
    }
}

std::size_t content_bytes() {
    std::size_t bytes = manifest::embedded_world_catalog().size();
    for (const auto& package : manifest::embedded_packages()) bytes += package.json.size();
    return bytes;
}

void BM_ContentStartup(benchmark::State& state) {
    design();
    for (auto _ : state) benchmark::DoNotOptimize(content_startup());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content_bytes()));
}
BENCHMARK(BM_ContentStartup)->Unit(benchmark::kMillisecond);

void BM_BareSimdjsonParse(benchmark::State& state) {
    simdjson::dom::parser parser;
    for (auto _ : state) bare_parse(parser);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content_bytes()));
}
BENCHMARK(BM_BareSimdjsonParse)->Unit(benchmark::kMillisecond);

// The phases of start-up on their own: reading the packages, the whole load, the derived catalogs.
void BM_ReadPackages(benchmark::State& state) {
    simdjson::dom::parser parser;  // one set of buffers for all packages, as the load keeps
    for (auto _ : state) {
        for (const auto& package : manifest::embedded_packages()) {
            auto m = manifest::read_manifest(package.json, parser);
            benchmark::DoNotOptimize(m);
        }
    }
}
BENCHMARK(BM_ReadPackages)->Unit(benchmark::kMillisecond);

void BM_ParseDocuments(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& package : manifest::embedded_packages()) {
            auto document = engine::reader::parse_json(package.json);
            benchmark::DoNotOptimize(document);
        }
    }
}
BENCHMARK(BM_ParseDocuments)->Unit(benchmark::kMillisecond);

void BM_LoadEmbedded(benchmark::State& state) {
    for (auto _ : state) {
        auto content = manifest::RuntimeContent::load_embedded();
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_LoadEmbedded)->Unit(benchmark::kMillisecond);

void BM_DeriveCatalogs(benchmark::State& state) {
    const auto content = manifest::RuntimeContent::load_embedded();
    if (!content) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(derive_catalogs(*content));
}
BENCHMARK(BM_DeriveCatalogs)->Unit(benchmark::kMillisecond);

// Both in one loop, so the ratio compares runs under the same machine load. Each timed run follows an
// untimed run of the same work, so it finds the caches as it would running alone; the clock stops before
// what start-up made is freed.
void BM_StartupOverBareParse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    design();
    simdjson::dom::parser parser;
    const auto timed = [](auto&& run) {
        run();
        const auto start = Clock::now();
        const auto made = run();
        const auto elapsed = Clock::now() - start;
        benchmark::DoNotOptimize(made);
        return elapsed;
    };
    Clock::duration startup{};
    Clock::duration parse{};
    for (auto _ : state) {
        startup += timed(content_startup);
        parse += timed([&] {
            bare_parse(parser);
            return true;
        });
    }
    const double startup_ms = std::chrono::duration<double, std::milli>(startup).count();
    const double parse_ms = std::chrono::duration<double, std::milli>(parse).count();
    report_ratio(state, "startup_ms", startup_ms, "bare_parse_ms", parse_ms, 1.5);
}
BENCHMARK(BM_StartupOverBareParse)->Unit(benchmark::kMillisecond);

}  // namespace
