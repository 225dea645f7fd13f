// zorvik-shape's paint mode on 100 thousand cells: the cut (field, one round
// of refinement, threshold, split) and each writer, with the file's size.
// The solid modes add their rows here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "meshio/scene.h"
#include "shape/shape.h"

namespace {

// A closed box of 6 x 2 x 91 x 91 = 99 372 cells, unit edges along its sides,
// and levels of bands about 4.4 cells wide, as grown stripes are.
struct Input {
    Surface cells;
    // One level per cell, in the order of cells.triangles, so the two must grow together.
    std::vector<double> levels;
    Input() {
        const int n = 91;
        // Adds one side as a grid of (n + 1) x (n + 1) points from corner o, stepping by u and v.
        // Both triangles of a square wind from u towards v, so u x v has to point out of the box:
        // for the first side (0, 1, 0) x (1, 0, 0) = (0, 0, -1), outward at z = 0.
        auto face = [&](std::array<double, 3> o, std::array<double, 3> u, std::array<double, 3> v) {
            const int base = static_cast<int>(cells.points.size());
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i)
                    cells.points.push_back({o[0] + u[0] * i + v[0] * j, o[1] + u[1] * i + v[1] * j,
                                            o[2] + u[2] * i + v[2] * j});
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // A row holds n + 1 = 92 points, so the square at i = 0, j = 1 has corners
                    // base + 92, 93, 184 and 185.
                    const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                    cells.triangles.push_back({a, b, d});
                    cells.triangles.push_back({a, d, c});
                }
        };
        // The faces are not welded: the cut and the writers do not need it.
        face({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
        face({0, 0, n}, {1, 0, 0}, {0, 1, 0});
        face({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
        face({0, n, 0}, {0, 0, 1}, {1, 0, 0});
        face({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        face({n, 0, 0}, {0, 1, 0}, {0, 0, 1});
        for (const auto &t : cells.triangles) {
            double c[3] = {0, 0, 0};
            for (int v : t)
                for (int k = 0; k < 3; ++k) c[k] += cells.points[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)] / 3;
            // Taken at the cell's centre, the level swings between 0.30 and 1.20. Along x the sine
            // repeats every 8.8 units, which leaves 4.4 on each side of its mean.
            levels.push_back(0.75 + 0.45 * std::sin((c[0] + 0.6 * c[1] + 0.3 * c[2]) * 2 * M_PI / 8.8));
        }
    }
};

// Built on the first call and shared by every row; callers fetch it before their timed loop, so
// its construction is not measured.
const Input &input() {
    static const Input in;
    return in;
}

void BM_Cut(benchmark::State &state) {
    const Input &in = input();
    CutReport r;
    for (auto _ : state) {
        // A fresh result for each iteration, so its allocation and release are part of the time.
        Painted p;
        cutPattern(in.cells, in.levels, CutOptions{}, p, r);
        benchmark::DoNotOptimize(p.light.data());
    }
    state.counters["cells"] = static_cast<double>(r.trianglesIn);
    state.counters["triangles_out"] = static_cast<double>(r.trianglesOut);
}
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State &state, const char *extension) {
    const Input &in = input();
    Painted p;
    CutReport r;
    // Cut once, outside the loop: the rows time the writer alone.
    cutPattern(in.cells, in.levels, CutOptions{}, p, r);
    std::vector<std::uint8_t> material(p.light.size());
    // The numbers follow the order of scene.materials below: 0 light, 1 dark.
    for (std::size_t t = 0; t < material.size(); ++t) material[t] = p.light[t] ? 0 : 1;
    Scene scene;
    scene.materials = {{"light", {240, 236, 224}, 1}, {"dark", {48, 54, 64}, 2}};
    // The body is given the addresses of p.surface and material, so both have to stay alive and
    // unchanged until the last write.
    scene.bodies.push_back({"painted", &p.surface, &material, 0});
    char dir[] = "/tmp/zorvik-shape-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/painted" + extension;
    const MeshFormat format = formatOfName(path);
    std::string error;
    for (auto _ : state)
        if (!writeScene(scene, path, format, error)) state.SkipWithError(error.c_str());
    double bytes = 0;
    // Files written beside the main one count towards the size too, and must go before rmdir,
    // which removes only an empty folder.
    std::vector<std::string> files = companionFiles(path, format);
    files.push_back(path);
    for (const std::string &f : files) {
        struct stat st;
        if (stat(f.c_str(), &st) == 0) bytes += static_cast<double>(st.st_size);
        unlink(f.c_str());
    }
    rmdir(dir);
    state.counters["MB"] = bytes / 1e6;
    state.counters["triangles"] = static_cast<double>(r.trianglesOut);
}
BENCHMARK_CAPTURE(BM_Write, 3mf, ".3mf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, glb, ".glb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, gltf, ".gltf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, obj, ".obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, stl, ".stl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, ply, ".ply")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
