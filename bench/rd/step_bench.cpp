// The model's step on generated closed meshes, in cell-steps per second.
//
// Baseline, in the same run: the same step with every intermediate in double,
// on one thread. The model's own step (extended precision) follows on one and
// on two threads, each with its rate as a ratio of the baseline on the same
// mesh (column "vs_double"; the items_per_second column is cell-steps per
// second). With --benchmark_repetitions the "min" rows compare the fastest
// repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "meshgen.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "rd/step.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Torus sides: 200 x 200 quads give 80 000 cells, 806 x 806 give 1 299 272.
constexpr int kSmall = 200, kLarge = 806;

int currentSide = 0;

// Puts the torus of the given side in the store, in its initial state, random
// mode.
void useMesh(int side) {
    if (side != currentSide) {
        if (currentSide != 0) freeStore();
        meshgen::torus(side, side);
        currentSide = side;
    }
    setStart();
    maxinitiators = 0;
}

void doubleStep() {
    const rdstep::Fields f = rdstep::currentFields();
    for (int i = 0; i < nfaces; ++i) rdstep::rates<double>(f, i);
    for (int i = 0; i < nfaces; ++i) rdstep::apply<double>(f, i);
}

void BM_StepDoubleBaseline(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    useMesh(side);
    for (auto _ : state) {
        doubleStep();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nfaces);
    state.counters["cells"] = nfaces;
}

void BM_StepLongDouble(benchmark::State &state) {
    const int side = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
#ifdef _OPENMP
    omp_set_num_threads(threads);
#else
    if (threads > 1) {
        state.SkipWithError("built without OpenMP");
        return;
    }
#endif
    useMesh(side);
    for (auto _ : state) {
        updateConc();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nfaces);
    state.counters["cells"] = nfaces;
    state.counters["threads"] = threads;
}

// The console report with one more column on every step of the model: its
// rate over the baseline's on the same mesh, measured earlier in the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> out = runs;
        for (Run &run : out) {
            if (run.error_occurred || run.aggregate_unit == benchmark::StatisticUnit::kPercentage)
                continue;
            // One baseline per mesh and per kind of figure (a single run, or
            // the mean, median, min ... of repetitions). Both steps do the
            // same cells, so the ratio of rates is the inverse ratio of times.
            const std::string side = run.run_name.args.substr(0, run.run_name.args.find('/')) +
                                     " " + run.aggregate_name;
            if (run.run_name.function_name == "BM_StepDoubleBaseline")
                baselineTime[side] = run.GetAdjustedRealTime();
            else if (baselineTime.count(side) != 0)
                run.counters["vs_double"] = baselineTime[side] / run.GetAdjustedRealTime();
        }
        benchmark::ConsoleReporter::ReportRuns(out);
    }

private:
    std::map<std::string, double> baselineTime;  // real time per step, by torus side
};

// The fastest of the repetitions: on a shared machine, the one least slowed by
// other work. (Applied to the rate column it gives the slowest rate.)
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_StepDoubleBaseline)->Arg(kSmall)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepLongDouble)
    ->Args({kSmall, 1})
    ->Args({kSmall, 2})
    ->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StepDoubleBaseline)->Arg(kLarge)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepLongDouble)
    ->Args({kLarge, 1})
    ->Args({kLarge, 2})
    ->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
