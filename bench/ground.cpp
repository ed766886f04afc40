// Costs of the ground's textures: the paper's mip chain as start-up builds it, and the texture generator's
// drawing time per texture and for the whole build step.
#include <benchmark/benchmark.h>

#include <utility>

#include "png.hpp"
#include "texgen.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/textures/embedded_textures.hpp"

namespace {

// --- paper ---------------------------------------------------------------------------------------------

// The decoded 1254 × 1254 paper; the copy handed to each run is made outside the timing.
void BM_PaperMipChain(benchmark::State& state) {
    auto decoded =
        engine::decode_png(zandrel_client::textures::white_paper_png(), engine::ImageEncoding::Srgb);
    if (!decoded) {
        state.SkipWithError("the built-in paper does not decode");
        return;
    }
    const engine::Image paper = std::move(decoded).value();
    for (auto _ : state) {
        state.PauseTiming();
        engine::Image copy = paper;
        state.ResumeTiming();
        engine::Image chained = zandrel_client::paper::with_mip_chain(std::move(copy));
        benchmark::DoNotOptimize(chained.levels.data());
        state.PauseTiming();
        chained = {};  // freeing the chain is not part of building it
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_PaperMipChain)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- texgen --------------------------------------------------------------------------------------------

template <class Draw>
void run_texgen(benchmark::State& state, Draw draw) {
    for (auto _ : state) {
        auto out = draw();
        benchmark::DoNotOptimize(&out);
    }
}

void BM_TexgenPaper(benchmark::State& state) { run_texgen(state, texgen::paper); }
void BM_TexgenDirt(benchmark::State& state) { run_texgen(state, texgen::dirt); }
void BM_TexgenWash(benchmark::State& state) { run_texgen(state, texgen::wash); }
void BM_TexgenGrass(benchmark::State& state) { run_texgen(state, texgen::grass); }
void BM_TexgenUnderstory(benchmark::State& state) { run_texgen(state, texgen::understory); }

// What the build step does: every texture drawn and encoded as PNG.
void BM_TexgenAllWithPng(benchmark::State& state) {
    run_texgen(state, [] {
        std::size_t bytes = 0;
        for (const texgen::NamedTexture& t : texgen::all_textures())
            bytes += texgen::encode_png(t.raster).size();
        return bytes;
    });
}

BENCHMARK(BM_TexgenPaper)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenDirt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenWash)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenGrass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenUnderstory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexgenAllWithPng)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
