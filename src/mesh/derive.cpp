#include "mesh/derive.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "mesh/store.h"

namespace {

// The corner after each corner: edges run 0-1, 1-2, 2-0.
constexpr int kNext[3] = {1, 2, 0};

// One line naming the file and what is wrong with the mesh, then the end of
// the run: nothing downstream can use a mesh that breaks these rules.
// What a user can do about a mesh whose cells break the rules above.
const char *const kRepairHint =
    "zorvik-prep --no-remesh --keep-position repairs it and changes nothing else.";

[[noreturn]] void refuse(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::printf("Error in %s: %s\n", filename ? filename : "the mesh", line);
    std::exit(1);
}

template <typename T>
T *takeScratch(std::size_t count) {
    T *block = new (std::nothrow) T[count > 0 ? count : 1];
    if (block == nullptr) {
        std::printf("Cannot allocate memory to derive the neighbours of a mesh of %d vertices "
                    "and %d faces.\n",
                    nvertices, nfaces);
        std::exit(1);
    }
    return block;
}

// Every corner must be a vertex of the mesh; with `distinct`, a cell must also
// name three different vertices, since an edge between a vertex and itself has
// no neighbour across it.
void checkCell(int i, bool distinct) {
    const int *c = faces[i];
    for (int k = 0; k < 3; ++k)
        if (c[k] < 0 || c[k] >= nvertices)
            refuse("face %d names vertex %d in a mesh of %d vertices.", i, c[k], nvertices);
    if (!distinct) return;
    if (c[0] == c[1] || c[0] == c[2])
        refuse("face %d repeats vertex %d among its corners; a cell needs three distinct "
               "corners. %s", i, c[0], kRepairHint);
    if (c[1] == c[2])
        refuse("face %d repeats vertex %d among its corners; a cell needs three distinct "
               "corners. %s", i, c[1], kRepairHint);
}

void checkCorners(bool distinct) {
    for (int i = 0; i < nfaces; ++i) checkCell(i, distinct);
}

// Distance between two vertices: differences, squares and sum in long double,
// the root in double, stored as a float.
float edgeLength(int a, int b) {
    long double dx = static_cast<long double>(vertices[a][0]) - vertices[b][0];
    long double dy = static_cast<long double>(vertices[a][1]) - vertices[b][1];
    long double dz = static_cast<long double>(vertices[a][2]) - vertices[b][2];
    long double sum = dx * dx + dy * dy + dz * dz;
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

// Length of the edge that cell k shares with a cell whose corners are c, taken
// in k's corner order: from the first of k's corners that c also has to the
// second. Returns false when k and c do not share exactly two corners.
bool sharedEdgeLength(int k, const int *c, float &length) {
    int shared[2] = {0, 0};
    int matches = 0;
    for (int m = 0; m < 3; ++m) {
        int v = faces[k][m];
        if (v == c[0] || v == c[1] || v == c[2]) {
            if (matches < 2) shared[matches] = v;
            ++matches;
        }
    }
    if (matches != 2) return false;
    length = edgeLength(shared[0], shared[1]);
    return true;
}

// Puts a row's slots in increasing cell index; equal indices (self slots) keep
// their order, which is the order of the cell's edges.
void sortSlots(int *nb, float *w) {
    for (int s = 1; s < 3; ++s)
        for (int t = s; t > 0 && nb[t - 1] > nb[t]; --t) {
            int n = nb[t];
            nb[t] = nb[t - 1];
            nb[t - 1] = n;
            float x = w[t];
            w[t] = w[t - 1];
            w[t - 1] = x;
        }
}

// Scales a row of edge lengths to sum 3: sum and quotient in long double, the
// factor rounded to float, each weight factor x length rounded to float. A row
// whose edges all have length 0 diffuses equally: 1, 1, 1.
void scaleRow(float *w) {
    long double sum = static_cast<long double>(w[0]) + w[1] + w[2];
    if (sum == 0) {
        w[0] = w[1] = w[2] = 1;
        return;
    }
    float factor = static_cast<float>(3.0L / sum);
    for (int s = 0; s < 3; ++s) w[s] = static_cast<float>(static_cast<long double>(factor) * w[s]);
}

// Un-normalised normal of a cell, (P0 - P1) x (P1 - P2): edge vectors rounded
// to float, products and differences in long double, components rounded to
// float.
void cellNormal(int cell, float *n) {
    const float *p0 = vertices[faces[cell][0]];
    const float *p1 = vertices[faces[cell][1]];
    const float *p2 = vertices[faces[cell][2]];
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = p0[k] - p1[k];
        v[k] = p1[k] - p2[k];
    }
    n[0] = static_cast<float>(static_cast<long double>(u[1]) * v[2] -
                              static_cast<long double>(u[2]) * v[1]);
    n[1] = static_cast<float>(static_cast<long double>(u[2]) * v[0] -
                              static_cast<long double>(u[0]) * v[2]);
    n[2] = static_cast<float>(static_cast<long double>(u[0]) * v[1] -
                              static_cast<long double>(u[1]) * v[0]);
}

}  // namespace

void findNeighbours() {
    std::printf("Finding neighbours (may take some time)...\n");

    // The cells around every vertex, in increasing cell index: first[v] to
    // first[v + 1] - 1 in `around`. Every row of `neighbours` starts unknown.
    std::size_t *first = takeScratch<std::size_t>(static_cast<std::size_t>(nvertices) + 1);
    int *around = takeScratch<int>(3 * static_cast<std::size_t>(nfaces));
    for (int v = 0; v <= nvertices; ++v) first[v] = 0;
    for (int i = 0; i < nfaces; ++i) {
        checkCell(i, true);
        for (int k = 0; k < 3; ++k) {
            ++first[faces[i][k] + 1];
            neighbours[i][k] = -1;
        }
    }
    for (int v = 0; v < nvertices; ++v) first[v + 1] += first[v];
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) around[first[faces[i][k]]++] = i;
    // Filling advanced every start to the next vertex's start; shift back.
    for (int v = nvertices; v > 0; --v) first[v] = first[v - 1];
    first[0] = 0;

    // Each shared edge is found and measured once, from the lower of its two
    // cells, which hands it to the cell across: until a row is finished, its
    // slots hold the cell across each of its edges (or -1, not yet known) and
    // that edge's length. The length is the same from either side: the
    // differences only change sign.
    for (int i = 0; i < nfaces; ++i) {
        const int *c = faces[i];
        int nb[3];
        float w[3];
        for (int e = 0; e < 3; ++e) {
            if (neighbours[i][e] >= 0) {
                nb[e] = neighbours[i][e];
                w[e] = diffusion[i][e];
                continue;
            }
            int a = c[e], b = c[kNext[e]], opposite = c[kNext[kNext[e]]];
            // A cell across edge a-b holds a, so it is among the cells around a;
            // none of them is below i, or it would have handed the edge over.
            int across = -1;
            for (std::size_t t = first[a]; t < first[a + 1]; ++t) {
                int k = around[t];
                if (k == i) continue;
                const int *d = faces[k];
                if (d[0] != b && d[1] != b && d[2] != b) continue;
                if (d[0] == opposite || d[1] == opposite || d[2] == opposite)
                    refuse("cell %d has the same corners as cell %d; the mesh is not a "
                           "2-manifold. %s", i, k, kRepairHint);
                if (across >= 0)
                    refuse("cell %d shares its edge from vertex %d to %d with cells %d and %d; "
                           "the mesh is not a 2-manifold. %s", i, a, b, across, k, kRepairHint);
                across = k;
            }
            if (across < 0) {
                // An open edge: the cell itself stands in, which makes the
                // diffusion through that edge vanish.
                nb[e] = i;
                w[e] = edgeLength(a, b);
                continue;
            }
            // The shared edge in the order of the corners of the cell across.
            const int *d = faces[across];
            int f = 0;
            while (!((d[f] == a && d[kNext[f]] == b) || (d[f] == b && d[kNext[f]] == a))) ++f;
            nb[e] = across;
            w[e] = f == 2 ? edgeLength(d[0], d[2]) : edgeLength(d[f], d[f + 1]);
            neighbours[across][f] = i;
            diffusion[across][f] = w[e];
        }
        sortSlots(nb, w);
        scaleRow(w);
        for (int s = 0; s < 3; ++s) {
            neighbours[i][s] = nb[s];
            diffusion[i][s] = w[s];
        }
    }

    delete[] first;
    delete[] around;
    std::printf("Done.\n");
}

void findWeights() {
    checkCorners(true);
    for (int i = 0; i < nfaces; ++i) {
        const int *c = faces[i];
        const int *nb = neighbours[i];
        float w[3];
        // Edges of the cell that no listed neighbour shares, for its self slots.
        bool covered[3] = {false, false, false};
        for (int s = 0; s < 3; ++s) {
            int k = nb[s];
            if (k < 0 || k >= nfaces)
                refuse("cell %d names neighbour %d in a mesh of %d cells.", i, k, nfaces);
            if (k == i) continue;
            if (!sharedEdgeLength(k, c, w[s]))
                refuse("cell %d lists neighbour %d, which shares no edge with it.", i, k);
            const int *d = faces[k];
            for (int e = 0; e < 3; ++e) {
                int a = c[e], b = c[kNext[e]];
                bool hasA = d[0] == a || d[1] == a || d[2] == a;
                bool hasB = d[0] == b || d[1] == b || d[2] == b;
                if (hasA && hasB) covered[e] = true;
            }
        }
        // Self slots take the open edges in corner order. Every other slot
        // covers at most one edge, so there are always enough open edges.
        int nextOpen = 0;
        for (int s = 0; s < 3; ++s) {
            if (nb[s] != i) continue;
            while (covered[nextOpen]) ++nextOpen;
            w[s] = edgeLength(c[nextOpen], c[kNext[nextOpen]]);
            ++nextOpen;
        }
        scaleRow(w);
        for (int s = 0; s < 3; ++s) diffusion[i][s] = w[s];
    }
}

float faceNorm(int cell, int axis) {
    float n[3];
    cellNormal(cell, n);
    return n[axis];
}

void findNormals() {
    std::printf("Calculating normals (may take some time)...\n");
    checkCorners(false);
    for (int v = 0; v < nvertices; ++v) normals[v][0] = normals[v][1] = normals[v][2] = 0;
    // Cells in increasing order, so every vertex sums its cells' normals in the
    // order of its cells, rounding to float after every addition.
    for (int j = 0; j < nfaces; ++j) {
        const int *c = faces[j];
        float n[3];
        cellNormal(j, n);
        for (int k = 0; k < 3; ++k) {
            // A vertex named in two corners of the cell counts the cell once.
            if ((k >= 1 && c[k] == c[0]) || (k == 2 && c[2] == c[1])) continue;
            float *s = normals[c[k]];
            s[0] += n[0];
            s[1] += n[1];
            s[2] += n[2];
        }
    }
    for (int v = 0; v < nvertices; ++v) {
        float *s = normals[v];
        long double sq = static_cast<long double>(s[0]) * s[0] +
                         static_cast<long double>(s[1]) * s[1] +
                         static_cast<long double>(s[2]) * s[2];
        float length = static_cast<float>(std::sqrt(static_cast<double>(sq)));
        if (length == 0) continue;
        for (int k = 0; k < 3; ++k) s[k] = s[k] / length;
    }
    std::printf("Done.\n");
}
