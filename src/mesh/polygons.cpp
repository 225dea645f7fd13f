/*
 * Collects the corners past the third of each face while the PLY body is read, then rebuilds the
 * cell rows as triangles once reading is over. The callback only appends to a shared list. The cut
 * later checks that list, walks it in step with the face rows to reassemble each outline, and
 * writes the triangles back. It needs the store's vertices and first three corners to be loaded
 * and range-checked beforehand.
 */
#include "mesh/polygons.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mesh/store.h"
#include "mesh/polygon_cut.h"

namespace {

// Corners 3 and on of every polygon, in file order: (face record, vertex).
std::vector<std::pair<long, double>> extra;

[[noreturn]] void stop() { std::exit(1); }

// The store's float as the import holds it (-0 as +0), so that a polygon is
// cut here exactly as zorvik-prep and zorvik-shape cut it.
std::array<float, 3> pointOf(long v) {
    std::array<float, 3> p{};
    // sameFloatPoint compares bits, so without this a corner at -0 and one at +0 would count as
    // different points.
    for (int k = 0; k < 3; ++k) p[static_cast<std::size_t>(k)] = vertices[v][k] == 0.0f ? 0.0f : vertices[v][k];
    return p;
}

}  // namespace

int polygon_corner_cb(p_ply_argument argument) {
    long instance = 0;
    ply_get_argument_element(argument, nullptr, &instance);
    extra.emplace_back(instance, ply_get_argument_value(argument));
    return 1;
}

void cutPolygonFaces() {
    if (extra.empty()) return;
    if (plyHasNeighbs) {
        std::printf("Error in %s: face %ld has more than three corners, and the neighbours "
                    "element gives three neighbours a face, which cannot belong to its "
                    "triangles; without that element the faces are cut and their neighbours "
                    "derived.\n",
                    filename, extra.front().first);
        stop();
    }
    // Checked before any cut, since pointOf indexes the vertices with no bounds test and the cast
    // to long needs a finite value.
    for (const auto &[face, value] : extra) {
        if (!(std::isfinite(value) && value == std::trunc(value) && value >= -2147483648.0 &&
              value <= 2147483647.0)) {
            std::printf("Error in %s: face %ld names vertex %g, which is not a whole 32-bit "
                        "number.\n",
                        filename, face, value);
            stop();
        }
        if (value < 0 || value >= nvertices) {
            std::printf("Error in %s: face %ld names vertex %g in a mesh of %d vertices.\n",
                        filename, face, value, nvertices);
            stop();
        }
    }

    std::vector<std::array<long, 3>> triangles;
    // A face of n corners gives at most n - 2 triangles, one plus its extra corners: a quad and a
    // pentagon need 2 + 3 = 5.
    triangles.reserve(static_cast<std::size_t>(nfaces) + extra.size());
    long polygons = 0;
    std::size_t next = 0;
    std::vector<long> corners;
    for (long i = 0; i < nfaces; ++i) {
        corners.assign({faces[i][0], faces[i][1], faces[i][2]});
        // One forward cursor is enough because the extras lie in face order.
        while (next < extra.size() && extra[next].first == i)
            corners.push_back(static_cast<long>(extra[next++].second));
        if (corners.size() == 3) {
            triangles.push_back({corners[0], corners[1], corners[2]});
        } else {
            ++polygons;
            cutPolygon(pointOf, corners.data(), corners.size(), triangles);
        }
    }
    if (triangles.size() > static_cast<std::size_t>(INT_MAX)) {
        std::printf("Error in %s: its faces cut into %zu triangles, more than a mesh can hold.\n",
                    filename, triangles.size());
        std::exit(1);
    }
    extra = {};
    // The old rows must be fully copied into triangles by now, as regrowing zero-fills them.
    regrowCells(static_cast<int>(triangles.size()));
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) faces[i][k] = static_cast<int>(triangles[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]);
    std::printf("The PLY file has %ld face%s of more than three corners: cut into triangles, %d "
                "cells in all.\n",
                polygons, polygons == 1 ? "" : "s", nfaces);
}
