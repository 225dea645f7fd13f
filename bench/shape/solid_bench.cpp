// The solid modes at 100 thousand cells: emboss, deboss, lattice and split
// on a painted scan-like object, and a lattice deep into a box (several cells
// past its edges, where the shell's inside is untangled).
//
// The object: an icosahedron split in four 7 times with smooth bumps of 5%
// of the radius, remeshed by zorvik-prep's remesher into 100 thousand even
// cells and scaled to a radius of 50 (millimetres: a print's size), so the
// mean edge is about 0.85. Its paint is a labyrinth of light and dark bands
// about 4.4 cells wide (the grown stripes' width at the default parameters):
// light where three plane waves of wavelength 8.8 cells sum above zero. The
// box: 100 x 80 x 60 in squares of 0.87 (about 100 thousand cells), light
// above a plane 10 below its top. The border follows the cells' edges (no
// smooth cut), which changes the counts little.
//
// Counters: "in" and "out" the triangles, "stlMB" the size of the result as
// binary STL (84 bytes plus 50 a triangle), "tries" the results built and
// checked, "untangled" the points evened out where the moved copy folded;
// "prepare", "build", "check" and "measure" the seconds of each phase, as the
// report gives them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

#include "prep/remesh.h"
#include "shape/solid.h"

namespace {

using Vec3 = std::array<double, 3>;

Surface bumpySphere(int levels) {
    Surface s;
    const double t = (1 + std::sqrt(5.0)) / 2;
    s.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    s.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto unit = [](Vec3 p) {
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
            Vec3 p;
            for (int k = 0; k < 3; ++k) p[k] = (s.points[a][k] + s.points[b][k]) / 2;
            s.points.push_back(unit(p));
            return middle[key] = static_cast<int>(s.points.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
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

// Light where three plane waves of the given wavelength sum above zero.
Painted paintLabyrinth(const Surface &s, double wavelength) {
    const Vec3 dirs[3] = {{1, 0, 0}, {-0.5, 0.866, 0.1}, {-0.4, -0.7, 0.59}};
    const double k = 2 * M_PI / wavelength;
    Painted p;
    p.surface = s;
    for (const auto &c : s.triangles) {
        Vec3 m{0, 0, 0};
        for (int v : c)
            for (int a = 0; a < 3; ++a) m[a] += s.points[v][a] / 3;
        double f = 0;
        for (const Vec3 &d : dirs) f += std::cos(k * (d[0] * m[0] + d[1] * m[1] + d[2] * m[2]));
        p.light.push_back(f > 0 ? 1 : 0);
    }
    return p;
}

const Painted &scan() {
    static const Painted p = [] {
        // From a dense start, so that the remesher's cells are those of a
        // thinned scan rather than a regular split.
        const Surface rough = bumpySphere(7);
        RemeshOptions o;
        o.edge = edgeForCells(measureSize(rough).area, 100000);
        Surface even;
        RemeshReport report;
        std::string error;
        remeshSurface(rough, even, o, report, error);
        for (auto &q : even.points)
            for (double &x : q) x *= 50;
        const double edge = measureSurface(even).meanEdge;
        return paintLabyrinth(even, 2 * 4.4 * edge);
    }();
    return p;
}

// A box of sx x sy x sz in squares of about `cell`, each cut in two.
Surface box(double sx, double sy, double sz, double cell) {
    const int n[3] = {static_cast<int>(std::lround(sx / cell)), static_cast<int>(std::lround(sy / cell)),
                      static_cast<int>(std::lround(sz / cell))};
    const double size[3] = {sx, sy, sz};
    Surface s;
    std::map<std::array<int, 3>, int> index;
    auto at = [&](std::array<int, 3> g) {
        auto it = index.find(g);
        if (it != index.end()) return it->second;
        Vec3 p;
        for (int a = 0; a < 3; ++a) p[a] = -size[a] / 2 + size[a] * g[a] / n[a];
        s.points.push_back(p);
        return index[g] = static_cast<int>(s.points.size()) - 1;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < n[u]; ++i)
                for (int j = 0; j < n[v]; ++j) {
                    std::array<int, 3> g[4];
                    for (int c = 0; c < 4; ++c) {
                        g[c][axis] = side * n[axis];
                        g[c][u] = i + (c == 1 || c == 2);
                        g[c][v] = j + (c >= 2);
                    }
                    int q[4] = {at(g[0]), at(g[1]), at(g[2]), at(g[3])};
                    if (side == 0) std::swap(q[1], q[3]);
                    s.triangles.push_back({q[0], q[1], q[2]});
                    s.triangles.push_back({q[0], q[2], q[3]});
                }
        }
    return s;
}

const Painted &paintedBox() {
    static const Painted p = [] {
        Painted b;
        b.surface = box(100, 80, 60, 0.87);
        for (const auto &c : b.surface.triangles) {
            double z = 0;
            for (int v : c) z += b.surface.points[v][2] / 3;
            b.light.push_back(z > 20 ? 1 : 0);
        }
        return b;
    }();
    return p;
}

void report(benchmark::State &state, const Painted &in, long out, const SolidReport &r) {
    state.counters["in"] = static_cast<double>(in.surface.triangles.size());
    state.counters["out"] = static_cast<double>(out);
    state.counters["stlMB"] = (84 + 50.0 * static_cast<double>(out)) / 1e6;
    state.counters["tries"] = r.tries;
    state.counters["untangled"] = static_cast<double>(r.untangled);
    state.counters["prepare"] = r.secondsPrepare;
    state.counters["build"] = r.secondsBuild;
    state.counters["check"] = r.secondsCheck;
    state.counters["measure"] = r.secondsMeasure;
}

void BM_Emboss(benchmark::State &state) {
    const Painted &in = scan();
    Painted out;
    SolidReport r;
    for (auto _ : state) {
        std::string error;
        if (!embossSolid(in, 1.0, out, r, error)) state.SkipWithError(error.c_str());
    }
    report(state, in, static_cast<long>(out.surface.triangles.size()), r);
}

void BM_Deboss(benchmark::State &state) {
    const Painted &in = scan();
    Painted out;
    SolidReport r;
    for (auto _ : state) {
        std::string error;
        if (!debossSolid(in, 1.0, out, r, error)) state.SkipWithError(error.c_str());
    }
    report(state, in, static_cast<long>(out.surface.triangles.size()), r);
}

void BM_Lattice(benchmark::State &state) {
    const Painted &in = scan();
    Painted out;
    SolidReport r;
    for (auto _ : state) {
        std::string error;
        if (!latticeSolid(in, {1.5, 0}, out, r, error)) state.SkipWithError(error.c_str());
    }
    report(state, in, static_cast<long>(out.surface.triangles.size()), r);
}

void BM_Split(benchmark::State &state) {
    const Painted &in = scan();
    Surface light, rest;
    SolidReport r;
    for (auto _ : state) {
        std::string error;
        if (!splitSolid(in, 1.5, light, rest, r, error)) state.SkipWithError(error.c_str());
    }
    report(state, in, static_cast<long>(light.triangles.size() + rest.triangles.size()), r);
}

// Three millimetres into the box: about three and a half cells past each of
// its edges.
void BM_LatticeBoxDeep(benchmark::State &state) {
    const Painted &in = paintedBox();
    Painted out;
    SolidReport r;
    for (auto _ : state) {
        std::string error;
        if (!latticeSolid(in, {3, 0}, out, r, error)) state.SkipWithError(error.c_str());
    }
    report(state, in, static_cast<long>(out.surface.triangles.size()), r);
}

BENCHMARK(BM_Emboss)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Deboss)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Lattice)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Split)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LatticeBoxDeep)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
