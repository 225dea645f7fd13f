// The derivations written the plain way, every cell against every cell and
// every vertex against every cell, and meshes generated for comparing them with
// the fast ones. Results go to the caller's arrays, not the store.
#ifndef ZORVIK_TESTS_ALLPAIRS_H
#define ZORVIK_TESTS_ALLPAIRS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/store.h"

namespace allpairs {

inline float distance(int a, int b) {
    long double dx = static_cast<long double>(vertices[a][0]) - vertices[b][0];
    long double dy = static_cast<long double>(vertices[a][1]) - vertices[b][1];
    long double dz = static_cast<long double>(vertices[a][2]) - vertices[b][2];
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

// Neighbours and weights of every cell. A cell k is a neighbour of i when
// exactly two of k's corners are corners of i; the shared edge runs between
// those two corners in k's order. Every edge of i that no neighbour shares
// adds a slot of i itself with that edge's length, edges taken 0-1, 1-2, 2-0.
// Rows are then ordered by cell index (self slots in edge order) and scaled to
// sum 3, or set to 1, 1, 1 when they sum to 0.
inline void neighbours(std::vector<int> &nb, std::vector<float> &w) {
    nb.assign(3 * static_cast<std::size_t>(nfaces), -1);
    w.assign(3 * static_cast<std::size_t>(nfaces), 0);
    for (int i = 0; i < nfaces; ++i) {
        const int *c = faces[i];
        std::vector<std::pair<int, float>> row;
        for (int k = 0; k < nfaces; ++k) {
            int match = 0, first = -1, second = -1;
            for (int m = 0; m < 3; ++m) {
                int v = faces[k][m];
                if (v == c[0] || v == c[1] || v == c[2]) {
                    if (match == 0) first = v;
                    if (match == 1) second = v;
                    ++match;
                }
            }
            if (match == 2) row.push_back({k, distance(first, second)});
        }
        for (int e = 0; e < 3; ++e) {
            int a = c[e], b = c[(e + 1) % 3];
            bool shared = false;
            for (auto &slot : row) {
                const int *d = faces[slot.first];
                bool hasA = d[0] == a || d[1] == a || d[2] == a;
                bool hasB = d[0] == b || d[1] == b || d[2] == b;
                if (slot.first != i && hasA && hasB) shared = true;
            }
            if (!shared) row.push_back({i, distance(a, b)});
        }
        std::stable_sort(row.begin(), row.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        if (row.size() != 3) continue;  // left at -1: the caller's test fails
        long double sum = static_cast<long double>(row[0].second) + row[1].second + row[2].second;
        for (int s = 0; s < 3; ++s) {
            nb[3 * i + s] = row[s].first;
            if (sum == 0) {
                w[3 * i + s] = 1;
            } else {
                float factor = static_cast<float>(3.0L / sum);
                w[3 * i + s] = static_cast<float>(static_cast<long double>(factor) * row[s].second);
            }
        }
    }
}

// Component `axis` of (P0 - P1) x (P1 - P2).
inline float cellNormal(int cell, int axis) {
    const float *p0 = vertices[faces[cell][0]];
    const float *p1 = vertices[faces[cell][1]];
    const float *p2 = vertices[faces[cell][2]];
    float u[3], v[3];
    for (int n = 0; n < 3; ++n) {
        u[n] = p0[n] - p1[n];
        v[n] = p1[n] - p2[n];
    }
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    return static_cast<float>(static_cast<long double>(u[i]) * v[j] -
                              static_cast<long double>(u[j]) * v[i]);
}

// Per vertex: the float sums of the normals of every cell that uses it, in
// cell order, then divided by their length unless that is 0.
inline void normals(std::vector<float> &out) {
    out.assign(3 * static_cast<std::size_t>(nvertices), 0);
    for (int i = 0; i < nvertices; ++i) {
        float s[3] = {0, 0, 0};
        for (int j = 0; j < nfaces; ++j) {
            if (faces[j][0] != i && faces[j][1] != i && faces[j][2] != i) continue;
            for (int a = 0; a < 3; ++a) s[a] = s[a] + cellNormal(j, a);
        }
        long double sq = static_cast<long double>(s[0]) * s[0] +
                         static_cast<long double>(s[1]) * s[1] +
                         static_cast<long double>(s[2]) * s[2];
        float length = static_cast<float>(std::sqrt(static_cast<double>(sq)));
        for (int a = 0; a < 3; ++a) out[3 * i + a] = length == 0 ? s[a] : s[a] / length;
    }
}

// ---- Generated meshes ----

struct Mesh {
    std::vector<float> xyz;  // 3 per vertex
    std::vector<int> tri;    // 3 per cell
};

// Small deterministic generator, so every run builds the same meshes.
struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    float unit() { return static_cast<float>(next() % 1000000) / 1000000.0f; }  // [0, 1)
};

// A torus of nu x nv vertices and 2 nu nv cells, closed, every cell with three
// edge-neighbours. `jitter` moves every vertex by up to that much per axis.
inline Mesh torus(int nu, int nv, float jitter, std::uint64_t seed) {
    Rng rng(seed);
    Mesh m;
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v) {
            double a = 2 * pi * u / nu, b = 2 * pi * v / nv;
            double rr = 2 + std::cos(b);
            m.xyz.push_back(static_cast<float>(rr * std::cos(a)) + jitter * (rng.unit() - 0.5f));
            m.xyz.push_back(static_cast<float>(rr * std::sin(a)) + jitter * (rng.unit() - 0.5f));
            m.xyz.push_back(static_cast<float>(std::sin(b)) + jitter * (rng.unit() - 0.5f));
        }
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v) {
            int p = u * nv + v, q = ((u + 1) % nu) * nv + v;
            int p1 = u * nv + (v + 1) % nv, q1 = ((u + 1) % nu) * nv + (v + 1) % nv;
            m.tri.insert(m.tri.end(), {p, q, q1, p, q1, p1});
        }
    return m;
}

// A flat-ish open sheet of nu x nv vertices: boundary cells have self slots,
// the corner cells two of them.
inline Mesh sheet(int nu, int nv, float jitter, std::uint64_t seed) {
    Rng rng(seed);
    Mesh m;
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v) {
            m.xyz.push_back(static_cast<float>(u) + jitter * (rng.unit() - 0.5f));
            m.xyz.push_back(static_cast<float>(v) + jitter * (rng.unit() - 0.5f));
            m.xyz.push_back(jitter * (rng.unit() - 0.5f));
        }
    for (int u = 0; u + 1 < nu; ++u)
        for (int v = 0; v + 1 < nv; ++v) {
            int p = u * nv + v, q = (u + 1) * nv + v;
            m.tri.insert(m.tri.end(), {p, q, q + 1, p, q + 1, p + 1});
        }
    return m;
}

// Drops about one cell in `every` (at random): holes, isolated cells, cells
// with three self slots and vertices that no cell uses.
inline Mesh withHoles(Mesh m, int every, std::uint64_t seed) {
    Rng rng(seed);
    std::vector<int> kept;
    for (std::size_t i = 0; i < m.tri.size(); i += 3)
        if (rng.next() % every != 0) kept.insert(kept.end(), m.tri.begin() + i, m.tri.begin() + i + 3);
    m.tri = kept;
    return m;
}

// Shuffles the cells, rotates each cell's corners by a random step and flips
// the winding of some, so neighbour order and edge order disagree.
inline Mesh scrambled(Mesh m, std::uint64_t seed) {
    Rng rng(seed);
    std::size_t n = m.tri.size() / 3;
    for (std::size_t i = n; i > 1; --i) {
        std::size_t j = rng.next() % i;
        for (int k = 0; k < 3; ++k) std::swap(m.tri[3 * (i - 1) + k], m.tri[3 * j + k]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        int *t = &m.tri[3 * i];
        std::rotate(t, t + rng.next() % 3, t + 3);
        if (rng.next() % 4 == 0) std::swap(t[1], t[2]);
    }
    return m;
}

// Puts a mesh into the store (allocating it).
inline void load(const Mesh &m) {
    nvertices = static_cast<int>(m.xyz.size() / 3);
    nfaces = static_cast<int>(m.tri.size() / 3);
    allocStore();
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k) vertices[i][k] = m.xyz[3 * i + k];
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) faces[i][k] = m.tri[3 * i + k];
}

}  // namespace allpairs

#endif
