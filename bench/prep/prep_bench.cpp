// zorvik-prep's phases on a generated 1.3-million-triangle scan: import of
// its binary PLY file, repair, remeshing to 100 thousand and to 1 million
// cells, ours and CGAL's remesher as it comes (its default settings: one
// round, no thinning, no creases) at the same target, the shape error, and the
// whole preparation to 100 thousand cells.
//
// The scan is an icosahedron split in four 8 times (1 310 720 triangles,
// what a scanner's even output looks like) with smooth bumps of 5% of the
// radius, so that remeshing has curvature to follow.
//
// Counters: "cells" the output's triangles, "s/Mcell" seconds per million
// output cells, "spread" and "angleP1" the output's evenness.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

#include "prep/import.h"
#include "prep/prep.h"
#include "prep/remesh.h"
#include "prep/shape_error.h"
#include "prep/repair.h"

namespace {

Surface bumpySphere(int levels) {
    Surface s;
    const double t = (1 + std::sqrt(5.0)) / 2;
    s.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    s.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto unit = [](std::array<double, 3> p) {
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (double &x : p) x /= r;
        return p;
    };
    for (auto &p : s.points) p = unit(p);
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            std::array<double, 3> p;
            for (int k = 0; k < 3; ++k) p[k] = (s.points[a][k] + s.points[b][k]) / 2;
            s.points.push_back(unit(p));
            return middle[key] = static_cast<int>(s.points.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(4 * s.triangles.size());
        for (auto c : s.triangles) {
            const int ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), ca = mid(c[2], c[0]);
            next.push_back({c[0], ab, ca});
            next.push_back({ab, c[1], bc});
            next.push_back({ca, bc, c[2]});
            next.push_back({ab, bc, ca});
        }
        s.triangles.swap(next);
    }
    for (auto &p : s.points) {
        const double r = 1 + 0.05 * std::sin(5 * p[0]) * std::sin(7 * p[1]) * std::sin(6 * p[2]);
        for (double &x : p) x *= r;
    }
    return s;
}

// The scan's file, written once per run.
const std::string &scanFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/zorvik-prep-bench-" + std::to_string(getpid()) + ".ply";
        std::string error;
        if (!writeSurfacePly(bumpySphere(8), p.c_str(), error)) std::fprintf(stderr, "%s\n", error.c_str());
        return p;
    }();
    return path;
}

// The scan imported and repaired, once per run.
const Surface &repairedScan() {
    static const Surface s = [] {
        Surface out;
        ImportReport report;
        RepairCounts counts;
        std::string error;
        importSurface(scanFile().c_str(), out, report, error);
        repairSurface(out, RepairOptions(), counts, error);
        return out;
    }();
    return s;
}

void BM_Import(benchmark::State &state) {
    const std::string &path = scanFile();
    for (auto _ : state) {
        Surface s;
        ImportReport report;
        std::string error;
        if (!importSurface(path.c_str(), s, report, error)) state.SkipWithError(error.c_str());
        state.counters["triangles"] = static_cast<double>(s.triangles.size());
    }
}

void BM_Repair(benchmark::State &state) {
    Surface imported;
    ImportReport report;
    std::string error;
    importSurface(scanFile().c_str(), imported, report, error);
    for (auto _ : state) {
        state.PauseTiming();
        Surface s = imported;
        state.ResumeTiming();
        RepairCounts counts;
        if (!repairSurface(s, RepairOptions(), counts, error)) state.SkipWithError(error.c_str());
    }
}

void remesh(benchmark::State &state, bool asItComes) {
    const Surface &in = repairedScan();
    const double cells = static_cast<double>(state.range(0));
    RemeshOptions o;
    o.edge = edgeForCells(measureSize(in).area, cells);
    o.asItComes = asItComes;
    Surface out;
    for (auto _ : state) {
        RemeshReport report;
        std::string error;
        if (!remeshSurface(in, out, o, report, error)) state.SkipWithError(error.c_str());
    }
    const SurfaceFigures f = measureSurface(out);
    state.counters["cells"] = static_cast<double>(f.triangles);
    state.counters["s/Mcell"] = benchmark::Counter(
        static_cast<double>(f.triangles) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    state.counters["spread"] = f.edgeSpread;
    state.counters["angleP1"] = f.minAngleP1;
}

void BM_Remesh(benchmark::State &state) { remesh(state, false); }
void BM_RemeshAsItComes(benchmark::State &state) { remesh(state, true); }

// Import, repair, remesh to 100 thousand cells, shape error and write, as
// zorvik-prep runs them (less its report's figures).
void BM_Ready100k(benchmark::State &state) {
    const std::string &path = scanFile();
    for (auto _ : state) {
        Surface s, out;
        ImportReport report;
        RepairCounts counts;
        RemeshReport remeshed;
        std::string error;
        importSurface(path.c_str(), s, report, error);
        repairSurface(s, RepairOptions(), counts, error);
        RemeshOptions o;
        o.edge = edgeForCells(measureSize(s).area, 100000);
        if (!remeshSurface(s, out, o, remeshed, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(shapeError(s, out));
        if (!writeSurfacePly(out, (path + ".out.ply").c_str(), error)) state.SkipWithError(error.c_str());
    }
    std::remove((path + ".out.ply").c_str());
}

void BM_ShapeError(benchmark::State &state) {
    const Surface &in = repairedScan();
    RemeshOptions o;
    o.edge = edgeForCells(measureSize(in).area, static_cast<double>(state.range(0)));
    Surface out;
    RemeshReport report;
    std::string error;
    remeshSurface(in, out, o, report, error);
    for (auto _ : state) benchmark::DoNotOptimize(shapeError(in, out));
}

BENCHMARK(BM_Import)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Repair)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Remesh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RemeshAsItComes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ShapeError)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Ready100k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(scanFile().c_str());
    return 0;
}
