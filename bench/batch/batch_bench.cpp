// zorvik-batch on a generated closed mesh of 1.3 million cells, run as the
// real program for 100 steps. Its start-up (read, derive, write the augmented
// mesh file, initial state) and its steps are timed apart from the moments its
// console lines arrive; no export is asked for. Then, in this process on the
// same torus, the step alone against the step with the batch run's per-step
// work, to show what the batch adds under the same load. Compare with rd_step_bench (BM_StepLongDouble/806/2, the same
// torus on two threads) and mesh_derive_bench (BM_ReadBinaryFile/1300000 plus
// BM_NeighboursAndNormals/1300000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zorvik-batch/batch.h"
#include "rd/stability.h"
#include "meshgen.h"
#include "mesh/store.h"
#include "ply/ply.h"
#include "rd/rd.h"

namespace {

// 806 x 806 quads: 1 299 272 cells, as in the step benchmark.
constexpr int kSide = 806;
constexpr int kSteps = 100;

std::string dir;

// When each line of the run's output arrived, seconds after the start.
struct Timeline {
    bool ok = false;
    double read = 0;      // the load is done: the missing-data branch begins
    double derived = 0;   // the last derivation's "Done."
    double written = 0;   // the augmented mesh file is written
    double started = 0;   // "Initialisation done."
    double stepped = 0;   // "... steps done."
    double ended = 0;     // the process has ended
};

// Runs zorvik-batch on the mesh for `steps` steps, reading its standard output
// (which it does not buffer) line by line as it comes.
Timeline timedRun(long steps) {
    using Clock = std::chrono::steady_clock;
    Timeline t;
    int out[2];
    if (pipe(out) != 0) return t;
    const std::string n = std::to_string(steps);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(dir.c_str()) != 0) _exit(99);
        execl(ZORVIK_BATCH, ZORVIK_BATCH, "torus.ply", "-n", n.c_str(), nullptr);
        _exit(98);
    }
    close(out[1]);
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1) {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        const double at = now();
        if (line.rfind("PLY file does not contain", 0) == 0) t.read = at;
        if (line == "Done.") t.derived = at;
        if (line.rfind("PLY file with neighbour and normal data written", 0) == 0) t.written = at;
        if (line == "Initialisation done.") t.started = at;
        if (line.find(" steps done.") != std::string::npos) t.stepped = at;
        line.clear();
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    t.ended = now();
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && t.stepped > 0;
    return t;
}

// One run of 100 steps per iteration; the counters split it by phase, from
// the moments the program reports them.
void BM_Batch(benchmark::State &state) {
    double read = 0, derive = 0, write = 0, startUp = 0, step = 0;
    for (auto _ : state) {
        const Timeline t = timedRun(kSteps);
        if (!t.ok) {
            state.SkipWithError("zorvik-batch failed");
            return;
        }
        read += t.read;  // from the fork: process start, header, store, body
        derive += t.derived - t.read;
        write += t.written - t.derived;
        startUp += t.started;
        step += (t.stepped - t.started) / kSteps;
        state.SetIterationTime(t.ended);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cells"] = kSide * kSide * 2;
    state.counters["read_ms"] = 1e3 * read / runs;
    state.counters["derive_ms"] = 1e3 * derive / runs;
    state.counters["write_ms"] = 1e3 * write / runs;
    state.counters["startup_ms"] = 1e3 * startUp / runs;
    state.counters["step_ms"] = 1e3 * step / runs;
}
BENCHMARK(BM_Batch)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// The same torus in this process: the model's step alone, and the step as
// the batch run takes it (the non-finite check and the progress display after
// it), side by side under the same load. The store still holds the mesh that
// was written out, with the generator's exact neighbours and weights.
void BM_StepAlone(benchmark::State &state) {
    setStart();
    maxinitiators = 0;
    for (auto _ : state) {
        updateConc();
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = nfaces;
}

void BM_StepAsBatch(benchmark::State &state) {
    setStart();
    maxinitiators = 0;
    const char *species = "";
    float value = 0;
    long long step = 0;
    progressStart(1000000);
    for (auto _ : state) {
        updateConc();
        benchmark::DoNotOptimize(firstNonFinite(species, value));
        progressStep(++step);
        benchmark::ClobberMemory();
    }
    progressEnd();
    state.counters["cells"] = nfaces;
}
BENCHMARK(BM_StepAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepAsBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    char pattern[] = "/tmp/zorvik-batch-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
    if (!meshgen::writeQuietTorusFile(dir + "/torus.ply", kSide, kSide)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char *f : {"/torus.ply", "/torus_nbs.ply"}) std::remove((dir + f).c_str());
    rmdir(dir.c_str());
    return 0;
}
