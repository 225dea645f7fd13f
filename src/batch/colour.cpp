// The coloured mesh: the pattern as per-vertex grey levels, in a binary PLY
// file that MeshLab, Blender and slicers open.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/batch.h"
#include "fileio/replace.h"
#include "mesh/store.h"
#include "ply/ply.h"

// A vertex's grey is the plain mean of the activator over the cells that use it, scaled so that
// the lowest free cell is 0 and the highest 255. With a range of 1 to 3, cells of 1.5 and 2.5 have
// mean 2, which gives 127.5 and rounds to 128.
std::vector<unsigned char> vertexGreys(const int *held, int nheld) {
    auto isHeld = [&](int cell) {
        for (int k = 0; k < nheld; ++k)
            if (held[k] == cell) return true;
        return false;
    };
    // The range of the free cells; held cells sit at 0 or 255 and would
    // flatten it.
    double lo = INFINITY, hi = -INFINITY;
    // The second pass runs only when the first left lo above hi, as when every cell is held; it
    // then takes the range over all cells.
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
        // A vertex that no cell uses stays 0, and the division by its count is avoided.
        if (count[v] == 0) continue;
        const double mean = sum[v] / count[v];
        double g;
        // A flat range would divide by zero, so the mean is only compared with it: equal gives mid
        // grey, and a vertex touching held cells can fall to either side.
        if (hi > lo)
            g = (mean - lo) / (hi - lo) * 255.0;
        else
            g = mean > lo ? 255.0 : mean < lo ? 0.0 : 128.0;
        // Held cells count in the mean but not in the range, so g can leave 0 to 255: with a range
        // of 1 to 3, a mean of 4 gives 382.5 and is cut to 255. A NaN g becomes 0 through fmax, so
        // the cast below stays in range.
        g = std::fmin(255.0, std::fmax(0.0, g));
        grey[v] = static_cast<unsigned char>(std::lround(g));
    }
    return grey;
}

namespace {

// The library's first complaint, for the one line the user sees.
std::string plyFault;

// Called by the PLY library during any of its calls; later messages are dropped until plyFault is
// cleared.
void keepFault(p_ply, const char *message) {
    if (plyFault.empty()) plyFault = message;
}

bool fail(const char *path, const std::string &why) {
    std::printf("Error writing to file %s: %s.\n", path, why.c_str());
    return false;
}

}  // namespace

bool writeColouredPly(const char *path, const int *held, int nheld) {
    const std::vector<unsigned char> grey = vertexGreys(held, nheld);

    // A fresh file beside the target, put in its place once complete.
    const std::string temp = tempBeside(path);
    if (temp.empty()) return fail(path, std::strerror(errno));

    // Must come before ply_create, which can already report a fault; text left from an earlier
    // file would otherwise be kept and shown for this one.
    plyFault.clear();
    p_ply ply = ply_create(temp.c_str(), PLY_LITTLE_ENDIAN, keepFault, 0, nullptr);
    bool ok = ply != nullptr;
    if (ok) {
        // The order declared here is the order the values must be written in below: position,
        // normal and colour for each vertex, then the faces. The chain stops at the first call
        // that fails.
        ok = ply_add_element(ply, "vertex", nvertices) &&
             ply_add_scalar_property(ply, "x", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "y", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "z", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "nx", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "ny", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "nz", PLY_FLOAT) &&
             ply_add_scalar_property(ply, "red", PLY_UCHAR) &&
             ply_add_scalar_property(ply, "green", PLY_UCHAR) &&
             ply_add_scalar_property(ply, "blue", PLY_UCHAR) &&
             ply_add_element(ply, "face", nfaces) &&
             ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT) &&
             ply_add_comment(ply, "reaction-diffusion pattern as vertex grey levels, by zorvik-batch") &&
             ply_write_header(ply);
        for (int v = 0; ok && v < nvertices; ++v) {
            for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, vertices[v][k]);
            for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, normals[v][k]);
            // One grey goes into red, green and blue alike.
            for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, grey[static_cast<std::size_t>(v)]);
        }
        for (int i = 0; ok && i < nfaces; ++i) {
            // A list property takes its length first, then that many indices.
            ok = ply_write(ply, 3);
            for (int k = 0; k < 3 && ok; ++k) ok = ply_write(ply, faces[i][k]);
        }
        // Closing also checks that every declared value was written.
        ok = ply_close(ply) && ok;
    }
    if (ok) {
        // putInPlace removes the fresh file itself when it fails, so this path returns without an
        // unlink.
        if (const int err = putInPlace(temp, path)) {
            plyFault = std::strerror(err);
            return fail(path, plyFault);
        }
    }
    if (!ok) {
        // The fresh file exists from tempBeside on, so it is removed even when ply_create gave no
        // handle. The general text stands in when the library reported no message.
        unlink(temp.c_str());
        return fail(path, plyFault.empty() ? std::string("the file could not be written")
                                           : plyFault);
    }
    return true;
}
