// Throughput of zorvik-sweep: runs per minute of a sweep of 8 runs of 2000
// steps on a generated closed mesh of 20 000 cells, with -j 1 and -j 2. Each
// run is a zorvik-batch process on one thread (the sweep sets
// OMP_NUM_THREADS=1), so on a machine with two free cores -j 2 should give
// close to twice the runs per minute. The mesh is derived once, before the
// first sweep, as a sweep does; each iteration sweeps into a fresh folder, so
// no run is reused. The ratio of the two is printed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "meshgen.h"
#include "mesh/store.h"

namespace {

// 100 x 100 quads: 20 000 cells.
constexpr int kSide = 100;
constexpr int kRuns = 8;
constexpr int kSteps = 2000;

std::string dir;
std::map<int, double> perMinute;  // by -j

// One sweep into a fresh folder; its wall time in seconds, or -1.
double sweepOnce(int jobs, int serial) {
    const std::string folder = dir + "/sweep-" + std::to_string(jobs) + "-" +
                               std::to_string(serial);
    const std::string j = std::to_string(jobs), n = std::to_string(kSteps);
    const std::string vary = "Ds=0.1:0.2:" + std::to_string(kRuns);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(ZORVIK_SWEEP, ZORVIK_SWEEP, (dir + "/torus.ply").c_str(), "--vary", vary.c_str(),
              "-n", n.c_str(), "-j", j.c_str(), "--size", "100x100", "-o", folder.c_str(),
              "--batch", ZORVIK_BATCH, nullptr);
        _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string clean = "rm -rf '" + folder + "'";
    if (std::system(clean.c_str()) != 0) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_Sweep(benchmark::State &state) {
    const int jobs = static_cast<int>(state.range(0));
    double total = 0;
    int serial = 0;
    for (auto _ : state) {
        const double seconds = sweepOnce(jobs, serial++);
        if (seconds < 0) {
            state.SkipWithError("zorvik-sweep failed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double rate = kRuns * 60.0 * static_cast<double>(state.iterations()) / total;
    perMinute[jobs] = rate;
    state.counters["cells"] = 2 * kSide * kSide;
    state.counters["runs"] = kRuns;
    state.counters["steps"] = kSteps;
    state.counters["runs_per_min"] = rate;
}
BENCHMARK(BM_Sweep)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
    char pattern[] = "/tmp/zorvik-sweep-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
    if (!meshgen::writeQuietTorusFile(dir + "/torus.ply", kSide, kSide)) return 1;
    // Derive the augmented mesh once, so every sweep reads a complete mesh.
    const std::string derive = std::string(ZORVIK_BATCH) + " '" + dir + "/torus.ply' > /dev/null";
    if (std::system(derive.c_str()) != 0) return 1;
    if (std::rename((dir + "/torus_nbs.ply").c_str(), (dir + "/torus.ply").c_str()) != 0) return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (perMinute.count(1) && perMinute.count(2))
        std::printf("throughput -j 2 / -j 1: %.2f (%.1f and %.1f runs per minute)\n",
                    perMinute[2] / perMinute[1], perMinute[2], perMinute[1]);
    std::remove((dir + "/torus.ply").c_str());
    rmdir(dir.c_str());
    return 0;
}
