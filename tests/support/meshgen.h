// Closed triangle meshes generated straight into the store, with exact
// neighbour tables, for the model's tests and benchmarks.
#ifndef ZORVIK_TEST_MESHGEN_H
#define ZORVIK_TEST_MESHGEN_H

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <string>

#include "mesh/store.h"
#include "ply/ply.h"

namespace meshgen {

// Cell index of the lower (upper = 0) or upper (upper = 1) triangle of quad
// (i, j) of an nu x nv torus grid; i and j wrap around.
inline int torusCell(int nu, int nv, int i, int j, int upper) {
    i = ((i % nu) + nu) % nu;
    j = ((j % nv) + nv) % nv;
    return 2 * (i * nv + j) + upper;
}

// Fills the store with a torus of nu x nv quads (nu, nv >= 3), each split into
// a lower triangle (a, b, c) and an upper one (a, c, d), so 2 * nu * nv cells,
// every one with exactly three edge neighbours. The weights of each cell sum
// to 3 and are the same on both sides of a link: 1, 1, 1 when unitWeights,
// otherwise 1.25, 1, 0.75 by edge, so that a weight taken from the wrong slot
// or the wrong cell changes the result. Calls allocStore: the store must be
// empty.
inline void torus(int nu, int nv, bool unitWeights = false) {
    nvertices = nu * nv;
    nfaces = 2 * nu * nv;
    allocStore();
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
            float *p = vertices[i * nv + j];
            p[0] = static_cast<float>((2 + std::cos(v)) * std::cos(u));
            p[1] = static_cast<float>((2 + std::cos(v)) * std::sin(u));
            p[2] = static_cast<float>(std::sin(v));
            float *q = normals[i * nv + j];
            q[0] = static_cast<float>(std::cos(v) * std::cos(u));
            q[1] = static_cast<float>(std::cos(v) * std::sin(u));
            q[2] = static_cast<float>(std::sin(v));
        }
    auto vtx = [&](int i, int j) { return ((i % nu) * nv) + (j % nv); };
    const float wd = unitWeights ? 1.0f : 0.75f;   // the diagonal a-c
    const float wa = unitWeights ? 1.0f : 1.25f;   // the edge along j (a-b, d-c)
    const float wb = 1.0f;                         // the edge along i (b-c, a-d)
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int a = vtx(i, j), b = vtx(i + 1, j), c = vtx(i + 1, j + 1), d = vtx(i, j + 1);
            const int lo = torusCell(nu, nv, i, j, 0), up = lo + 1;
            faces[lo][0] = a, faces[lo][1] = b, faces[lo][2] = c;
            faces[up][0] = a, faces[up][1] = c, faces[up][2] = d;
            // lower: a-b with the upper of (i, j-1), b-c with the upper of
            // (i+1, j), c-a with the upper of its own quad
            neighbours[lo][0] = torusCell(nu, nv, i, j - 1, 1);
            neighbours[lo][1] = torusCell(nu, nv, i + 1, j, 1);
            neighbours[lo][2] = up;
            diffusion[lo][0] = wa, diffusion[lo][1] = wb, diffusion[lo][2] = wd;
            // upper: a-c with its own lower, c-d with the lower of (i, j+1),
            // d-a with the lower of (i-1, j)
            neighbours[up][0] = lo;
            neighbours[up][1] = torusCell(nu, nv, i, j + 1, 0);
            neighbours[up][2] = torusCell(nu, nv, i - 1, j, 0);
            diffusion[up][0] = wd, diffusion[up][1] = wa, diffusion[up][2] = wb;
        }
}

// Writes the mesh in the store as an input file would bring it: little-endian
// binary, vertices and faces only, so a run derives neighbours and normals.
inline bool writeBinaryMesh(const std::string &path) {
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
    if (ply == nullptr) return false;
    ply_add_element(ply, "vertex", nvertices);
    for (const char *p : {"x", "y", "z"}) ply_add_scalar_property(ply, p, PLY_FLOAT);
    ply_add_element(ply, "face", nfaces);
    ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT);
    ply_write_header(ply);
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k) ply_write(ply, vertices[i][k]);
    for (int i = 0; i < nfaces; ++i) {
        ply_write(ply, 3);
        for (int k = 0; k < 3; ++k) ply_write(ply, faces[i][k]);
    }
    return ply_close(ply) != 0;
}

// Fills the store with an nu x nv torus and writes it to `path` as
// writeBinaryMesh does, with the store's allocation message kept off standard
// output (a benchmark's figures stay alone there). The store must be empty.
inline bool writeQuietTorusFile(const std::string &path, int nu, int nv) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    torus(nu, nv);
    const bool ok = writeBinaryMesh(path);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return ok;
}

}  // namespace meshgen

#endif
