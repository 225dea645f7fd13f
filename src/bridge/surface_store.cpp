/*
 * Copies a triangle mesh between a Surface and the store's global arrays, in either direction.
 * Loading checks the counts, coordinates and indices first and only then allocates and fills the
 * arrays, so a refused mesh ends the process before allocStore runs. Reading back sizes its result
 * from nvertices and nfaces, so it needs a loaded store.
 */
#include "bridge/surface_store.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mesh/store.h"

namespace {

const char *meshName() { return filename ? filename : "the mesh"; }

}  // namespace

void storeSurface(const Surface &s) {
    if (s.points.size() > INT_MAX || s.triangles.size() > INT_MAX) {
        std::printf("Error in %s: %zu vertices and %zu faces are more than a mesh can hold.\n",
                    meshName(), s.points.size(), s.triangles.size());
        std::exit(1);
    }
    nvertices = static_cast<int>(s.points.size());
    nfaces = static_cast<int>(s.triangles.size());
    // Checked before anything is printed or taken, as the reader's checks stop
    // a bad file before start-up goes on.
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(static_cast<float>(s.points[static_cast<std::size_t>(i)][k]))) {
                // The cast comes before the test: 1e39 is finite as a double but overflows float,
                // so it is refused here.
                std::printf("Error in %s: vertex %d has coordinate %g, which is not a finite "
                            "number.\n",
                            meshName(), i, s.points[static_cast<std::size_t>(i)][k]);
                std::exit(1);
            }
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            const int v = s.triangles[static_cast<std::size_t>(i)][k];
            // With 4 vertices, index 3 passes and 4 ends the run; with none, any face is refused.
            if (v < 0 || v >= nvertices) {
                std::printf("Error in %s: face %d names vertex %d in a mesh of %d vertices.\n",
                            meshName(), i, v, nvertices);
                std::exit(1);
            }
        }

    std::printf("Vertices: %ld\nFaces: %ld\n", static_cast<long>(nvertices),
                static_cast<long>(nfaces));
    allocStore();
    vertex_t = PLY_FLOAT;
    face_length_t = PLY_UCHAR;
    face_value_t = PLY_INT;
    for (int i = 0; i < nvertices; ++i)
        for (int k = 0; k < 3; ++k) {
            const float v = static_cast<float>(s.points[static_cast<std::size_t>(i)][k]);
            vertices[i][k] = v;
            if (v > maxv) maxv = v;
            if (v < minv) minv = v;
        }
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) faces[i][k] = s.triangles[static_cast<std::size_t>(i)][k];
    // One range covers all three axes: x from 0 to 2 with y from -1 to 5 gives maxv 5, minv -1 and
    // view 6.
    view = maxv - minv;
}

// Returns an independent copy; coordinates widen from float, so digits lost in storeSurface's
// rounding do not come back.
Surface storedSurface() {
    Surface s;
    s.points.resize(static_cast<std::size_t>(nvertices));
    for (int v = 0; v < nvertices; ++v)
        for (int k = 0; k < 3; ++k) s.points[static_cast<std::size_t>(v)][k] = vertices[v][k];
    s.triangles.resize(static_cast<std::size_t>(nfaces));
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) s.triangles[static_cast<std::size_t>(i)][k] = faces[i][k];
    return s;
}
