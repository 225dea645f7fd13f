// The tensor helpers and cell geometry shared by the direction files
// (internal to src/prep); vector arithmetic is surface/vec3.h's.
#ifndef ZORVIK_PREP_DIRECTION_GEOMETRY_H
#define ZORVIK_PREP_DIRECTION_GEOMETRY_H

#include <array>
#include <cmath>
#include <vector>

#include "prep/direction.h"
#include "surface/vec3.h"

namespace dirgeo {

// 0 below 0, 1 above 1, 3x^2 - 2x^3 between: a ramp with no kink at its ends.
inline double smoothstep(double x) {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

// A symmetric 3 x 3 tensor: xx, yy, zz, xy, xz, yz.
using Sym3 = std::array<double, 6>;

// s a a^T.
inline Sym3 outer(const Vec3 &a, double s) {
    return {s * a[0] * a[0], s * a[1] * a[1], s * a[2] * a[2],
            s * a[0] * a[1], s * a[0] * a[2], s * a[1] * a[2]};
}
// a^T T b.
inline double form(const Sym3 &t, const Vec3 &a, const Vec3 &b) {
    return a[0] * (t[0] * b[0] + t[3] * b[1] + t[4] * b[2]) +
           a[1] * (t[3] * b[0] + t[1] * b[1] + t[5] * b[2]) +
           a[2] * (t[4] * b[0] + t[5] * b[1] + t[2] * b[2]);
}

// What the geometry of a surface gives every cell: corners, unit normal
// (zero for a cell of no area), centroid, area, and its edge-neighbours (-1
// across an open edge, the cell across edge k = corners k, k+1).
struct Cells {
    std::vector<Vec3> normal, centroid;
    std::vector<double> area;
    std::vector<std::array<int, 3>> across;
    double meanEdge = 0;
    Vec3 low{0, 0, 0}, high{0, 0, 0};  // bounding box of the used points
};
Cells cellsOf(const Surface &s);

// Unit vertex normals: the area-weighted sum of the cells around each point.
std::vector<Vec3> vertexNormals(const Surface &s, const Cells &c);

// Averages every cell's tensor with its edge-neighbours' `rounds` times (each
// round: the mean of the cell and the cells across its edges), which spreads
// it over about 0.5 sqrt(rounds) mean edges.
void smoothTensors(const Cells &c, std::vector<Sym3> &t, int rounds);

// The eigen pairs of T restricted to the plane of unit normal `n`: the larger
// value `big` with its unit direction `bigDir`, and the smaller `small`.
void planeEigen(const Sym3 &t, const Vec3 &n, double &big, Vec3 &bigDir, double &small,
                Vec3 &smallDir);

// Per-cell shape operators (second fundamental forms as 3 x 3 tensors in
// each cell's plane), estimated from the change of the vertex normals along
// the cell's edges.
std::vector<Sym3> shapeOperators(const Surface &s, const Cells &c);

}  // namespace dirgeo

#endif
