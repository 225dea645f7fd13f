// The coloured mesh: the pattern as per-vertex grey levels, in a binary PLY
// file that MeshLab, Blender and slicers open.
#include <cmath>
#include <cstdio>
#include <string>

#include "zorvik-batch/batch.h"
#include "mesh/store.h"
#include "meshio/ply_colour.h"

std::vector<unsigned char> vertexGreys(const int *held, int nheld) {
    auto isHeld = [&](int cell) {
        for (int k = 0; k < nheld; ++k)
            if (held[k] == cell) return true;
        return false;
    };
    // The range of the free cells; held cells sit at 0 or 255 and would
    // flatten it.
    double lo = INFINITY, hi = -INFINITY;
    // The second pass runs only when the first left lo above hi, as when every cell is held, and
    // it then takes the held cells in too.
    for (int pass = 0; pass < 2 && !(lo <= hi); ++pass)
        for (int i = 0; i < nfaces; ++i) {
            if (pass == 0 && isHeld(i)) continue;
            lo = std::fmin(lo, static_cast<double>(activator[i]));
            hi = std::fmax(hi, static_cast<double>(activator[i]));
        }

    std::vector<double> sum(static_cast<std::size_t>(nvertices), 0.0);
    std::vector<int> count(static_cast<std::size_t>(nvertices), 0);
    for (int i = 0; i < nfaces; ++i) {
        const int *c = faces[i];
        for (int k = 0; k < 3; ++k) {
            // A vertex named twice by a cell takes the cell once.
            if ((k >= 1 && c[k] == c[0]) || (k == 2 && c[2] == c[1])) continue;
            sum[static_cast<std::size_t>(c[k])] += static_cast<double>(activator[i]);
            ++count[static_cast<std::size_t>(c[k])];
        }
    }

    std::vector<unsigned char> grey(static_cast<std::size_t>(nvertices), 0);
    for (std::size_t v = 0; v < grey.size(); ++v) {
        if (count[v] == 0) continue;
        const double mean = sum[v] / count[v];
        double g;
        // With lo 2 and hi 6 a mean of 3 gives 63.75, which rounds to 64 below. When the free
        // cells share one level, a vertex beside a held cell can still lie above or below it and
        // goes to 255 or 0.
        if (hi > lo)
            g = (mean - lo) / (hi - lo) * 255.0;
        else
            g = mean > lo ? 255.0 : mean < lo ? 0.0 : 128.0;
        // Held cells count in a vertex's mean but not in the range, so g can fall outside 0 to
        // 255, which the cast to unsigned char could not hold.
        g = std::fmin(255.0, std::fmax(0.0, g));
        grey[v] = static_cast<unsigned char>(std::lround(g));
    }
    return grey;
}

bool writeColouredPly(const char *path, const int *held, int nheld) {
    const std::vector<unsigned char> grey = vertexGreys(held, nheld);
    std::vector<unsigned char> rgb(3 * grey.size());
    for (std::size_t v = 0; v < grey.size(); ++v) rgb[3 * v] = rgb[3 * v + 1] = rgb[3 * v + 2] = grey[v];
    ColouredMesh m;
    m.nvertices = nvertices;
    m.nfaces = nfaces;
    m.vertices = vertices;
    m.normals = normals;
    m.faces = faces;
    // The struct borrows rgb's storage, so rgb has to live until the write below returns.
    m.colours = rgb.data();
    m.comment = "reaction-diffusion pattern as vertex grey levels, by zorvik-batch";
    std::string why;
    // The argument types select the overload that takes a ColouredMesh, not this function again;
    // on failure its reason is in why.
    if (writeColouredPly(path, m, why)) return true;
    std::printf("zorvik-batch: cannot write %s: %s\n", path, why.c_str());
    return false;
}
