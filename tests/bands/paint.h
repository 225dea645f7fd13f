// Painted bands of known width for the band-width tests: even meshes loaded
// into the store, levels painted by a phase function, and the true length of
// the painted border on the mesh's flat cells.
#ifndef ZORVIK_TEST_PAINT_H
#define ZORVIK_TEST_PAINT_H

#include <cmath>
#include <cstdint>
#include <functional>

#include "mesh/derive.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "surface/surface.h"

namespace paint {

using Phase = std::function<double(double x, double y, double z)>;

// A flat patch of the triangular lattice of unit edges, nx cells along a row
// (x) and ny rows (y), every point moved by up to `jitter` edge lengths in x
// and y by a fixed generator (0: the regular lattice).
inline Surface lattice(int nx, int ny, double jitter) {
    Surface s;
    std::uint32_t state = 12345;
    auto uniform = [&]() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0 * 2 - 1;
    };
    const int cols = nx / 2 + 2;
    const double h = std::sqrt(3.0) / 2;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i < cols; ++i) {
            double x = i + (j % 2) * 0.5, y = j * h;
            if (jitter > 0 && j > 0 && j < ny && i > 0 && i + 1 < cols) {
                x += jitter * uniform();
                y += jitter * uniform();
            }
            s.points.push_back({x, y, 0});
        }
    auto at = [&](int i, int j) { return j * cols + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            if (j % 2 == 0) {
                s.triangles.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                s.triangles.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
                s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            }
        }
    return s;
}

// Loads `s` into the store, replacing what is there, and derives neighbours.
inline void load(const Surface &s) {
    if (faces != nullptr) freeStore();
    maxv = -100;
    minv = 100;
    storeSurface(s);
    findNeighbours();
}

// Paints the store's activator: `light` where floor(phase / width) is even at
// the cell's centre, `dark` elsewhere. Returns the true border length: in every
// cell, the segments of the level lines phase = k width of the phase
// interpolated linearly between the corners.
inline double paintBands(const Phase &phase, double width, float light = 1, float dark = 0) {
    double border = 0;
    for (int i = 0; i < nfaces; ++i) {
        double p[3][3], f[3];
        for (int k = 0; k < 3; ++k) {
            for (int a = 0; a < 3; ++a) p[k][a] = vertices[faces[i][k]][a];
            f[k] = phase(p[k][0], p[k][1], p[k][2]);
        }
        const double c = phase((p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3,
                               (p[0][2] + p[1][2] + p[2][2]) / 3);
        activator[i] = static_cast<long>(std::floor(c / width)) % 2 == 0 ? light : dark;
        const double lo = std::fmin(f[0], std::fmin(f[1], f[2]));
        const double hi = std::fmax(f[0], std::fmax(f[1], f[2]));
        for (double level = std::ceil(lo / width) * width; level < hi; level += width) {
            double q[2][3];
            int n = 0;
            for (int k = 0; k < 3 && n < 2; ++k) {
                const int m = (k + 1) % 3;
                const double a = f[k] - level, b = f[m] - level;
                if ((a < 0) == (b < 0)) continue;
                const double t = a / (a - b);
                for (int d = 0; d < 3; ++d) q[n][d] = p[k][d] + t * (p[m][d] - p[k][d]);
                ++n;
            }
            if (n == 2)
                border += std::sqrt((q[0][0] - q[1][0]) * (q[0][0] - q[1][0]) +
                                    (q[0][1] - q[1][1]) * (q[0][1] - q[1][1]) +
                                    (q[0][2] - q[1][2]) * (q[0][2] - q[1][2]));
        }
    }
    return border;
}

// Straight bands across the plane z = 0, the border at `degrees` from the x axis.
inline Phase straight(double degrees, double offset) {
    const double a = degrees * M_PI / 180;
    return [=](double x, double y, double) { return -x * std::sin(a) + y * std::cos(a) + offset; };
}

// Rings about `axis` on a sphere centred at the origin: the phase is the arc
// length from the axis's pole.
inline Phase rings(double ax, double ay, double az) {
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    return [=](double x, double y, double z) {
        const double r = std::sqrt(x * x + y * y + z * z);
        const double c = (x * ax + y * ay + z * az) / (n * r);
        return r * std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
    };
}

}  // namespace paint

#endif
