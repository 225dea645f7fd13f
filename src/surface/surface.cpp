/*
 * Measures a triangle surface and tests whether it is a consistently oriented manifold.
 * `measureSurface` starts from `measureSize`, because the bounding diagonal found there sets the
 * threshold for degenerate triangles, then walks the sorted sides once to get edge counts, lengths
 * and components together. `isOrientedManifold` works separately, point by point, checking that
 * the triangles around each form a single fan. Corner indices are used unchecked throughout, so
 * they must lie within the point list.
 */
#include "surface/surface.h"

#include "surface/edges.h"
#include "surface/vec3.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// The smallest angle of a triangle with sides a, b, c, in degrees, from the
// law of cosines at the corner opposite the shortest side; 0 for a triangle
// that spans no area.
double smallestAngle(double a, double b, double c) {
    // The smallest angle faces the shortest side, so sorting leaves one angle to compute. Sides 3,
    // 4, 5 give a cosine of (16 + 25 - 9) / 40 = 0.8, about 36.9 degrees.
    double s[3] = {a, b, c};
    std::sort(s, s + 3);
    if (s[0] <= 0 || s[1] * s[2] <= 0) return 0;
    double cosine = (s[1] * s[1] + s[2] * s[2] - s[0] * s[0]) / (2 * s[1] * s[2]);
    // Rounding can carry the cosine of a nearly flat triangle just past 1, where `acos` would
    // return NaN.
    cosine = std::clamp(cosine, -1.0, 1.0);
    return std::acos(cosine) * 180.0 / std::numbers::pi;
}

double twiceArea(const Surface &s, const std::array<int, 3> &c) {
    // The leading `::` reaches the shared three-point function, whose name this overload hides
    // inside the namespace.
    return ::twiceArea(s.points[static_cast<std::size_t>(c[0])], s.points[static_cast<std::size_t>(c[1])],
                     s.points[static_cast<std::size_t>(c[2])]);
}

}  // namespace

bool hasNoArea(const std::array<double, 3> &a, const std::array<double, 3> &b,
               const std::array<double, 3> &c, double diagonal) {
    // The limit grows with the square of the diagonal, as areas do, so resizing the whole model
    // does not change the answer. Written as a negated "greater than", the test also counts a NaN
    // area, or a zero diagonal with zero area, as no area.
    return !(twiceArea(a, b, c) / 2 > kNoAreaShare * diagonal * diagonal);
}

SurfaceFigures measureSize(const Surface &s) {
    SurfaceFigures f;
    f.triangles = static_cast<long>(s.triangles.size());
    std::vector<char> used(s.points.size(), 0);
    for (const auto &c : s.triangles) {
        for (int k = 0; k < 3; ++k) used[static_cast<std::size_t>(c[k])] = 1;
        f.area += twiceArea(s, c) / 2;
    }
    bool first = true;
    for (std::size_t p = 0; p < s.points.size(); ++p) {
        // Points that no triangle names are kept out of the vertex count and the bounding box, so
        // a stray point cannot stretch the diagonal.
        if (!used[p]) continue;
        ++f.vertices;
        for (std::size_t k = 0; k < 3; ++k) {
            const double x = s.points[p][k];
            // The first used point sets both bounds whatever they held before.
            if (first || x < f.low[k]) f.low[k] = x;
            if (first || x > f.high[k]) f.high[k] = x;
        }
        first = false;
    }
    if (f.vertices > 0) f.diagonal = distance(f.low, f.high);
    return f;
}

SurfaceFigures measureSurface(const Surface &s) {
    SurfaceFigures f = measureSize(s);
    const std::size_t nt = s.triangles.size();

    std::vector<double> angles;
    angles.reserve(nt);
    for (std::size_t t = 0; t < nt; ++t) {
        const auto &c = s.triangles[t];
        const auto &p0 = s.points[static_cast<std::size_t>(c[0])];
        const auto &p1 = s.points[static_cast<std::size_t>(c[1])];
        const auto &p2 = s.points[static_cast<std::size_t>(c[2])];
        const bool repeated = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
        if (repeated || hasNoArea(p0, p1, p2, f.diagonal)) ++f.degenerate;
        // Every triangle adds one angle, degenerate ones too, so the percentile below is taken
        // over all triangles.
        angles.push_back(repeated ? 0 : smallestAngle(distance(p0, p1), distance(p1, p2),
                                                      distance(p2, p0)));
    }
    const std::vector<Side> sides = sortedSides(s.triangles);

    std::vector<int> parent(nt);
    std::iota(parent.begin(), parent.end(), 0);
    double sum = 0, sumSquares = 0;
    // Each pass handles one edge: i to j - 1 is the run of sides with the same key. One triangle
    // makes it a border, more than two make it non-manifold, and exactly two add to neither count.
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i + 1;
        long cells = 1;
        while (j < sides.size() && sides[j].first == sides[i].first) {
            if (sides[j].second != sides[j - 1].second) ++cells;
            // Triangles are joined through shared edges only, so two parts that touch at a single
            // point count as two components.
            joinComponents(parent, sides[i].second, sides[j].second);
            ++j;
        }
        if (cells == 1) ++f.boundaryEdges;
        if (cells > 2) ++f.nonManifoldEdges;
        const int a = edgeLow(sides[i].first), b = edgeHigh(sides[i].first);
        const double length = distance(s.points[static_cast<std::size_t>(a)],
                                       s.points[static_cast<std::size_t>(b)]);
        sum += length;
        sumSquares += length * length;
        ++f.edges;
        i = j;
    }
    for (std::size_t t = 0; t < nt; ++t)
        if (componentRoot(parent, static_cast<int>(t)) == static_cast<int>(t)) ++f.components;

    if (f.edges > 0) {
        f.meanEdge = sum / static_cast<double>(f.edges);
        // Mean of the squares less the square of the mean. Lengths 3 and 5 give 17 - 16 = 1, and a
        // spread of 1 / 4 = 0.25. Rounding can take the difference slightly below zero when all
        // lengths are nearly equal, hence the floor before the square root.
        const double variance =
            std::max(0.0, sumSquares / static_cast<double>(f.edges) - f.meanEdge * f.meanEdge);
        f.edgeSpread = f.meanEdge > 0 ? std::sqrt(variance) / f.meanEdge : 0;
    }
    if (!angles.empty()) {
        // With 250 triangles k is 2, the third smallest angle; with fewer than 100 it is the
        // smallest. `nth_element` reorders the list, so from here on positions no longer match
        // triangles.
        const std::size_t k = angles.size() / 100;
        std::nth_element(angles.begin(), angles.begin() + static_cast<long>(k), angles.end());
        f.minAngleP1 = angles[k];
    }

    return f;
}

// Needs no global edge table: an edge with three triangles must run the same way in two of them,
// which shows up as a repeat at its end points. Separate pieces are accepted, as is a surface with
// no triangles.
bool isOrientedManifold(const Surface &s) {
    const std::size_t np = s.points.size();
    // Each point's corners, as (previous, next) corner of its triangle.
    std::vector<int> first(np + 1, 0);
    for (const auto &t : s.triangles) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return false;
        for (int v : t) ++first[static_cast<std::size_t>(v) + 1];
    }
    for (std::size_t v = 0; v < np; ++v) first[v + 1] += first[v];
    std::vector<std::pair<int, int>> around(3 * s.triangles.size());
    {
        std::vector<int> fill(first.begin(), first.end() - 1);
        // Files each corner under its point in the slots counted above: triangle (4, 7, 9) stores
        // (9, 7) at point 4.
        for (const auto &t : s.triangles)
            for (int k = 0; k < 3; ++k)
                around[static_cast<std::size_t>(fill[static_cast<std::size_t>(t[k])]++)] = {
                    t[(k + 2) % 3], t[(k + 1) % 3]};
    }
    // Around a point v, a triangle (v, next, previous) meets the one whose
    // previous corner is its next across the edge v-next. With every
    // directed edge once, the corners chain into paths and rings; one fan is
    // one chain that reaches every corner.
    std::vector<std::pair<int, int>> fan;
    for (std::size_t v = 0; v < np; ++v) {
        const auto begin = around.begin() + first[v], end = around.begin() + first[v + 1];
        if (begin == end) continue;
        fan.assign(begin, end);
        std::sort(fan.begin(), fan.end());
        // Both repeat checks must come before the walk. With each previous and each next corner
        // unique, a chain can only end or return to its start, so the loop below is sure to stop.
        for (std::size_t i = 1; i < fan.size(); ++i)
            if (fan[i].first == fan[i - 1].first) return false;  // v-previous twice
        std::vector<int> nexts;
        nexts.reserve(fan.size());
        for (const auto &c : fan) nexts.push_back(c.second);
        std::sort(nexts.begin(), nexts.end());
        for (std::size_t i = 1; i < nexts.size(); ++i)
            if (nexts[i] == nexts[i - 1]) return false;  // v-next twice
        // Start where no triangle leads in (the open end of a path), or
        // anywhere on a ring.
        std::size_t start = 0;
        for (std::size_t i = 0; i < fan.size(); ++i)
            if (!std::binary_search(nexts.begin(), nexts.end(), fan[i].first)) {
                start = i;
                break;
            }
        std::size_t reached = 1;
        for (std::size_t i = start;;) {
            // `INT_MIN` sorts before any second member, so the search lands on the entry whose
            // previous corner is this one's next, if there is one.
            const auto it = std::lower_bound(fan.begin(), fan.end(), std::make_pair(fan[i].second, INT_MIN));
            if (it == fan.end() || it->first != fan[i].second) break;
            i = static_cast<std::size_t>(it - fan.begin());
            if (i == start) break;
            ++reached;
        }
        // Pairs (1, 2) and (2, 3) chain and reach both corners. Pairs (1, 2) and (3, 4) stop after
        // one of two: two fans meeting only at this point, which is not a manifold.
        if (reached != fan.size()) return false;
    }
    return true;
}

// Side of the equilateral triangle that covers an equal share of the area, from share = sqrt(3) /
// 4 times the side squared. An area of sqrt(3) over 4 cells gives 1. Zero, negative or NaN input
// gives 0.
double edgeForCells(double area, double cells) {
    if (!(area > 0) || !(cells > 0)) return 0;
    return std::sqrt(4 * area / (std::sqrt(3.0) * cells));
}
