// Neighbours plus normals on generated closed meshes of 20 thousand, 80
// thousand and 1.3 million faces; the all-pairs definitions as the baseline at
// 20 thousand; and, for scale, reading the 1.3 million face mesh from its
// binary file with the mesh reader.
//
// "s/face" is the time per face of one derivation of both.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allpairs.h"
#include "meshgen.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "ply/ply.h"

namespace {

// The derivations and the store talk on standard output; keep it off the
// benchmark's report.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// A torus of 2 nu nv faces in grid order, as a scanned or modelled mesh
// usually lists its faces: near cells near in the file.
allpairs::Mesh closedMesh(int faces) {
    switch (faces) {
        case 20000: return allpairs::torus(100, 100, 0.01f, 1);
        case 80000: return allpairs::torus(200, 200, 0.01f, 1);
        default: return allpairs::torus(1000, 650, 0.01f, 1);
    }
}

void loadMesh(int faces) {
    Quiet quiet;
    if (vertices != nullptr) freeStore();
    allpairs::load(closedMesh(faces));
}

void perFace(benchmark::State &state) {
    state.counters["s/face"] = benchmark::Counter(
        nfaces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["faces"] = nfaces;
}

void BM_NeighboursAndNormals(benchmark::State &state) {
    loadMesh(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Quiet quiet;
        findNeighbours();
        findNormals();
        benchmark::DoNotOptimize(diffusion[nfaces - 1][2]);
        benchmark::DoNotOptimize(normals[nvertices - 1][2]);
    }
    perFace(state);
}
BENCHMARK(BM_NeighboursAndNormals)->Arg(20000)->Arg(80000)->Arg(1300000)->Unit(benchmark::kMillisecond);

void BM_AllPairsBaseline(benchmark::State &state) {
    loadMesh(static_cast<int>(state.range(0)));
    std::vector<int> nb;
    std::vector<float> w, n;
    for (auto _ : state) {
        allpairs::neighbours(nb, w);
        allpairs::normals(n);
        benchmark::DoNotOptimize(w.data());
        benchmark::DoNotOptimize(n.data());
    }
    perFace(state);
}
BENCHMARK(BM_AllPairsBaseline)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reader keeps its place in process-wide counters, so it runs once.
void BM_ReadBinaryFile(benchmark::State &state) {
    loadMesh(static_cast<int>(state.range(0)));
    static std::string path = "/tmp/zorvik-derive-bench-" + std::to_string(getpid()) + ".ply";
    if (!meshgen::writeBinaryMesh(path)) {
        state.SkipWithError("cannot write the binary mesh file");
        return;
    }
    {
        Quiet quiet;
        freeStore();
    }
    filename = path.c_str();
    for (auto _ : state) {
        Quiet quiet;
        readPLY();
    }
    std::remove(path.c_str());
    perFace(state);
}
BENCHMARK(BM_ReadBinaryFile)->Arg(1300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
