// Steps per second of the model against its thread count: 1, 2, 4, 8, every
// core, and the default (auto, which measures and picks), on closed meshes of
// about 10 thousand, 100 thousand and 1 million cells. Each row runs a fixed
// number of steps from the initial state, as a run does, so the default's
// rate includes the steps it spends trying counts. scripts/rd-threads-bench.sh
// runs it on an idle machine and again with every core loaded by another
// process, and prints the README's table.
#include <benchmark/benchmark.h>

#include "meshgen.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "rd/threads.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Torus sides: 2 x side^2 cells.
constexpr int kSides[] = {71, 224, 707};
// Steps per row: several seconds on one thread at each size, long enough
// for the default to have tried its counts once, as a run of minutes does
// every ten seconds.
constexpr int kSteps[] = {20000, 2000, 300};

int currentSide = 0;

void BM_StepThreads(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    int threads = static_cast<int>(state.range(1));  // 0: auto; -1: every core
#ifdef _OPENMP
    if (threads < 0) threads = omp_get_num_procs();
#else
    if (threads != 1) {
        state.SkipWithError("built without OpenMP");
        return;
    }
#endif
    if (side != currentSide) {
        if (currentSide != 0) freeStore();
        meshgen::torus(side, side);
        currentSide = side;
    }
    setStart();
    maxinitiators = 0;
    setStepThreads(threads);
    resetStepThreads();
    for (auto _ : state) {
        updateConc();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nfaces);
    state.counters["cells"] = nfaces;
    state.counters["threads"] = threads;
    state.counters["settled"] = threads == 0 ? settledStepThreads() : threads;
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Each row with its own step count: Iterations applies to the whole family,
// so one family per size.
BENCHMARK(BM_StepThreads)->Name("steps/10k")->Apply([](benchmark::internal::Benchmark *b) {
    for (int threads : {1, 2, 4, 8, -1, 0}) b->Args({kSides[0], threads});
})->Iterations(kSteps[0])->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepThreads)->Name("steps/100k")->Apply([](benchmark::internal::Benchmark *b) {
    for (int threads : {1, 2, 4, 8, -1, 0}) b->Args({kSides[1], threads});
})->Iterations(kSteps[1])->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepThreads)->Name("steps/1M")->Apply([](benchmark::internal::Benchmark *b) {
    for (int threads : {1, 2, 4, 8, -1, 0}) b->Args({kSides[2], threads});
})->Iterations(kSteps[2])->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
