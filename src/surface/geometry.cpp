/*
 * Computes angles, point normals, point averages and gradients from corner positions and
 * per-triangle values. The two point sums share one pattern: walk the triangles in order and add
 * each one's weighted contribution to the entries of its three corners. `cornerAngle` is the base
 * measure, used both for the smallest angle and for angle-weighted normals.
 */
#include "surface/geometry.h"

#include <algorithm>
#include <cmath>

double cornerAngle(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    const Vec3 u = minus(b, a), w = minus(c, a);
    return std::atan2(norm(cross(u, w)), dot(u, w));
}

// Rotates the three corners so that each takes a turn as the apex; starting from pi is harmless
// because no corner angle exceeds it.
double smallestCornerAngle(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    const Vec3 *corner[3] = {&a, &b, &c};
    double least = M_PI;
    for (int k = 0; k < 3; ++k)
        least = std::min(least, cornerAngle(*corner[k], *corner[(k + 1) % 3], *corner[(k + 2) % 3]));
    return least;
}

std::vector<Vec3> vertexNormalSums(const std::vector<Vec3> &points,
                                   const std::vector<std::array<int, 3>> &triangles,
                                   const std::vector<Vec3> &cellNormals, NormalWeight weight,
                                   const std::vector<double> &cellWeights) {
    std::vector<Vec3> sum(points.size(), Vec3{0, 0, 0});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto &c = triangles[t];
        for (std::size_t k = 0; k < 3; ++k) {
            Vec3 &m = sum[static_cast<std::size_t>(c[k])];
            switch (weight) {
            case NormalWeight::one:
                m = add(m, cellNormals[t]);
                break;
            case NormalWeight::area:
                m = add(m, scale(cellNormals[t], cellWeights[t]));
                break;
            case NormalWeight::angle:
                // The weight differs from corner to corner of one triangle: a right triangle with
                // equal legs adds its normal times pi/2 at the right angle and pi/4 at the other
                // two.
                m = add(m, scale(cellNormals[t],
                                 cornerAngle(points[static_cast<std::size_t>(c[k])],
                                             points[static_cast<std::size_t>(c[(k + 1) % 3])],
                                             points[static_cast<std::size_t>(c[(k + 2) % 3])])));
                break;
            }
        }
    }
    return sum;
}

CornerAverages cornerAverages(std::size_t points, const std::vector<std::array<int, 3>> &triangles,
                              const std::vector<double> &values, const std::vector<double> &weights) {
    std::vector<double> sum(points, 0), weight(points, 0);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const double w = weights[t];
        // Skipping is more than a saving: 0 times a NaN value is NaN and would spoil the sums of
        // all three corners.
        if (w == 0) continue;  // left out, whatever its value (held, or none)
        for (int v : triangles[t]) {
            sum[static_cast<std::size_t>(v)] += w * values[t];
            weight[static_cast<std::size_t>(v)] += w;
        }
    }
    CornerAverages a;
    a.value.assign(points, 0);
    a.known.assign(points, 0);
    for (std::size_t v = 0; v < points; ++v)
        if (weight[v] > 0) {
            // Cells of value 10 and 20 with weights 1 and 3 give (10 + 60) / 4 = 17.5. The test
            // above also keeps a zero sum from being divided by.
            a.value[v] = sum[v] / weight[v];
            a.known[v] = 1;
        }
    return a;
}

Vec3 gradientTimesTwiceArea(const Vec3 &n, const Vec3 &p0, const Vec3 &p1, const Vec3 &p2,
                            const double v[3]) {
    // Each corner's value multiplies the opposite side turned a quarter in the plane. Those sides
    // sum to zero, so equal values cancel. With corners (0,0,0), (1,0,0), (0,1,0), normal (0,0,1)
    // and values 0, 1, 0, only corner 1 counts and gives (1,0,0); twice the area is 1, so that is
    // also the gradient.
    const Vec3 *p[3] = {&p0, &p1, &p2};
    Vec3 g{0, 0, 0};
    for (int k = 0; k < 3; ++k)
        g = add(g, scale(cross(n, minus(*p[(k + 2) % 3], *p[(k + 1) % 3])), v[k]));
    return g;
}
