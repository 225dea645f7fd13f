// Measures of a triangle surface that several tools share: the angle at a
// corner, the normals at the points, values carried from the cells to the
// points, and the slope of a value that is linear over a triangle.
//
// Like vec3.h, each of these fixes its order of arithmetic (the programs'
// outputs are compared byte for byte between versions); a caller that needs
// another weighting says so through the parameter rather than writing its own
// loop. No function here allocates beyond its result or fails; sizes that
// do not match are the caller's fault and not checked.
#ifndef ZORVIK_SURFACE_GEOMETRY_H
#define ZORVIK_SURFACE_GEOMETRY_H

#include <array>
#include <cstddef>
#include <vector>

#include "surface/vec3.h"

// The angle in radians at corner `a` of the triangle a b c, between b - a
// and c - a: atan2(|u x w|, u . w), which stays accurate for the nearly flat
// and nearly straight angles where acos of the cosine does not. 0 when a
// side has no length.
double cornerAngle(const Vec3 &a, const Vec3 &b, const Vec3 &c);

// The smallest of the triangle's three corner angles, in radians (pi at
// most). The surface figures' percentile of smallest angles (surface.h)
// measures by the law of cosines from the side lengths instead, in degrees:
// a different rounding, and what the reports have always printed.
double smallestCornerAngle(const Vec3 &a, const Vec3 &b, const Vec3 &c);

// How each triangle's normal counts toward the normal at its corners.
enum class NormalWeight {
    one,    // the normal as given (a triangleNormal counts by twice the area)
    area,   // times the triangle's weight in `cellWeights` (its area, say)
    angle,  // times the triangle's angle at that corner (cornerAngle)
};

// For each of `points`, the sum over the corners of `triangles` that name it
// of the triangle's normal in `cellNormals` (one per triangle) weighted as
// `weight` says; `cellWeights` is read only for NormalWeight::area. Sums run
// in triangle order, then corner order; a triangle that names a point twice
// counts twice. A point no triangle uses gets the zero vector. Not
// normalised: callers scale the sums to length 1 each with its own rounding
// and its own answer for a zero sum.
std::vector<Vec3> vertexNormalSums(const std::vector<Vec3> &points,
                                   const std::vector<std::array<int, 3>> &triangles,
                                   const std::vector<Vec3> &cellNormals, NormalWeight weight,
                                   const std::vector<double> &cellWeights = {});

// The weighted mean of the cells' values at every point: at point v,
// sum(w[t] value[t]) / sum(w[t]) over the corners naming v of the triangles
// t whose weight is not 0. A weight of 0 leaves the cell out, value and all
// (how held cells, or cells without a finite value, are passed over); a
// weight that is not a number spoils the points it touches. `known[v]` says
// whether the summed weight at v is above 0; `value[v]` is 0 where it is
// not.
struct CornerAverages {
    std::vector<double> value;
    std::vector<char> known;
};
CornerAverages cornerAverages(std::size_t points, const std::vector<std::array<int, 3>> &triangles,
                              const std::vector<double> &values, const std::vector<double> &weights);

// The slope of the value that is `v[k]` at corner k of the triangle
// `p0 p1 p2` and linear between, times twice the triangle's area: the sum
// over corners k of v[k] (n x (p[k+2] - p[k+1])) with `n` the triangle's
// unit normal. Divide by twice the area for the gradient itself (callers
// that only compare lengths, or that hold the area already, skip that).
Vec3 gradientTimesTwiceArea(const Vec3 &n, const Vec3 &p0, const Vec3 &p1, const Vec3 &p2,
                            const double v[3]);

#endif
