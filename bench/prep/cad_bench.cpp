// zorvik-prep at its default size on generated objects with what makes
// detailed CAD exports slow and hard to prepare (cad_objects.h): repair,
// remeshing and shape error, as the program runs them.
//
// Counters: "triangles" and "parts" of the input, "cells" of the output,
// its "spread" (edge-length deviation / mean), "angleP1" (1st percentile of
// the smallest angles, degrees) and "shape%" (largest distance between input
// and output, % of the bounding-box diagonal).
//
// `prep_cad_bench --write-objects <folder>` writes the objects as binary PLY
// files instead (bed.ply, gear.ply, fins.ply, engine.ply), to try them with
// zorvik-prep. Mesh files named after the benchmark options are imported and
// prepared too, each as a benchmark of its own (scripts/cad-bench.sh runs it
// on printer beds of Debian's Cura package).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cad_objects.h"
#include "prep/import.h"
#include "prep/prep.h"
#include "prep/remesh.h"
#include "prep/repair.h"
#include "prep/shape_error.h"

namespace {

void prepare(benchmark::State &state, const Surface &object) {
    for (auto _ : state) {
        Surface s = object, out;
        RepairCounts counts;
        std::string error;
        if (!repairSurface(s, RepairOptions(), counts, error)) state.SkipWithError(error.c_str());
        const SurfaceFigures size = measureSize(s);
        RemeshOptions o;
        o.edge = defaultEdge(size.area, size.diagonal);
        RemeshReport report;
        if (!remeshSurface(s, out, o, report, error)) state.SkipWithError(error.c_str());
        const ShapeError e = shapeError(s, out);
        state.PauseTiming();
        const SurfaceFigures in = measureSurface(object), f = measureSurface(out);
        state.counters["triangles"] = static_cast<double>(in.triangles);
        state.counters["parts"] = static_cast<double>(in.components);
        state.counters["cells"] = static_cast<double>(f.triangles);
        state.counters["spread"] = f.edgeSpread;
        state.counters["angleP1"] = f.minAngleP1;
        state.counters["shape%"] = 100 * e.largest / size.diagonal;
        state.ResumeTiming();
    }
}

void BM_PrepareAtDefaultSize(benchmark::State &state, CadObject (*make)()) {
    prepare(state, make().surface);
}

BENCHMARK_CAPTURE(BM_PrepareAtDefaultSize, bed, perforatedBed)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrepareAtDefaultSize, gear, helicalGear)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrepareAtDefaultSize, fins, finnedBlock)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrepareAtDefaultSize, engine, engineAssembly)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-objects") == 0) {
        for (const CadObject &o : cadObjects()) {
            const std::string path = std::string(argv[2]) + "/" + o.name + ".ply";
            std::string error;
            if (!writeSurfacePly(o.surface, path.c_str(), error)) {
                std::printf("%s\n", error.c_str());
                return 1;
            }
            std::printf("%s: %s, %zu triangles\n", path.c_str(), o.what.c_str(), o.surface.triangles.size());
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    std::vector<Surface> files(static_cast<std::size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        ImportReport report;
        std::string error;
        if (!importSurface(argv[i], files[static_cast<std::size_t>(i)], report, error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
        const Surface &surface = files[static_cast<std::size_t>(i)];
        const char *slash = std::strrchr(argv[i], '/');
        benchmark::RegisterBenchmark((std::string("BM_PrepareAtDefaultSize/") + (slash ? slash + 1 : argv[i])).c_str(),
                                     [&surface](benchmark::State &state) { prepare(state, surface); })
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
