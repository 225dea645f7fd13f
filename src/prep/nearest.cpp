#include "prep/nearest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "surface/vec3.h"

namespace {

using Point = NearestOnSurface::Point;


// The point of triangle a b c nearest to p, by the region of the triangle's
// plane that p falls in (a corner's, a side's, the inside).
Point nearestOnTriangle(const Point &p, const Point &a, const Point &b, const Point &c) {
    const Point ab = minus(b, a), ac = minus(c, a), ap = minus(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const Point bp = minus(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return along(a, ab, d1 / (d1 - d3));
    const Point cp = minus(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return along(a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return along(b, minus(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double sum = va + vb + vc;
    if (!(sum > 0)) return a;  // no area: one of the cases above holds but for rounding
    const double v = vb / sum, w = vc / sum;
    return along(along(a, ab, v), ac, w);
}

// The squared distance from p to the box [low, high] (0 inside).
double squaredDistanceToBox(const Point &p, const Point &low, const Point &high) {
    double s = 0;
    for (int k = 0; k < 3; ++k) {
        const double d = std::max({low[k] - p[k], p[k] - high[k], 0.0});
        s += d * d;
    }
    return s;
}

// A leaf holds at most this many pieces.
constexpr int kLeafPieces = 4;

}  // namespace

NearestOnSurface::NearestOnSurface(const Surface &s, double longest)
    : surface_(&s), around_(fansOf(s.points.size(), s.triangles)) {

    const double most = longest > 0 ? longest * longest : 0;
    std::vector<Piece> stack;
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        const auto &c = s.triangles[t];
        stack.push_back({s.points[static_cast<std::size_t>(c[0])], s.points[static_cast<std::size_t>(c[1])],
                         s.points[static_cast<std::size_t>(c[2])], t});
        while (!stack.empty()) {
            const Piece piece = stack.back();
            stack.pop_back();
            const double ab = squaredDistance(piece.a, piece.b), bc = squaredDistance(piece.b, piece.c),
                         ca = squaredDistance(piece.c, piece.a);
            const double side = std::max({ab, bc, ca});
            if (most == 0 || !(side > most)) {
                pieces_.push_back(piece);
                continue;
            }
            // Cut it into a strip across its two longer sides, from the
            // corner they meet at, of as many pieces as the longest side is
            // times `longest` (halving a sliver's longest side again and
            // again would give a number of pieces that grows as the square of
            // its length); a strip whose rungs are still too long is cut
            // again.
            const Point *apex = &piece.a, *p = &piece.b, *q = &piece.c;
            if (ab <= bc && ab <= ca) apex = &piece.c, p = &piece.a, q = &piece.b;
            else if (ca <= ab && ca <= bc) apex = &piece.b, p = &piece.c, q = &piece.a;
            const int n = static_cast<int>(std::ceil(std::sqrt(side / most)));
            const Point toP = minus(*p, *apex), toQ = minus(*q, *apex);
            for (int i = 0; i < n; ++i) {
                const double u = static_cast<double>(i) / n, w = static_cast<double>(i + 1) / n;
                const Point p0 = along(*apex, toP, u), p1 = along(*apex, toP, w);
                const Point q0 = along(*apex, toQ, u), q1 = along(*apex, toQ, w);
                stack.push_back({p0, p1, q1, t});
                if (i > 0) stack.push_back({p0, q1, q0, t});
            }
        }
    }
    if (!pieces_.empty()) {
        nodes_.reserve(2 * pieces_.size() / kLeafPieces + 2);
        nodes_.push_back({});
        build(0, 0, static_cast<int>(pieces_.size()));
    }
}

void NearestOnSurface::build(int node, int begin, int end) {
    Point low = pieces_[static_cast<std::size_t>(begin)].a, high = low;
    Point centreLow{}, centreHigh{};
    for (int i = begin; i < end; ++i) {
        const Piece &p = pieces_[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min({low[k], p.a[k], p.b[k], p.c[k]});
            high[k] = std::max({high[k], p.a[k], p.b[k], p.c[k]});
            const double centre = p.a[k] + p.b[k] + p.c[k];
            centreLow[k] = i == begin ? centre : std::min(centreLow[k], centre);
            centreHigh[k] = i == begin ? centre : std::max(centreHigh[k], centre);
        }
    }
    if (end - begin <= kLeafPieces) {
        nodes_[static_cast<std::size_t>(node)] = {low, high, begin, end - begin};
        return;
    }
    // Halve the pieces at the median of their centres along the longest
    // extent of the centres.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (centreHigh[k] - centreLow[k] > centreHigh[axis] - centreLow[axis]) axis = k;
    const int half = begin + (end - begin) / 2;
    std::nth_element(pieces_.begin() + begin, pieces_.begin() + half, pieces_.begin() + end,
                     [axis](const Piece &x, const Piece &y) {
                         return x.a[axis] + x.b[axis] + x.c[axis] < y.a[axis] + y.b[axis] + y.c[axis];
                     });
    const int children = static_cast<int>(nodes_.size());
    nodes_.push_back({});
    nodes_.push_back({});
    nodes_[static_cast<std::size_t>(node)] = {low, high, children, 0};
    build(children, begin, half);
    build(children + 1, half, end);
}

NearestOnSurface::Hit NearestOnSurface::nearest(const Point &p) const {
    Hit best;
    best.squared = std::numeric_limits<double>::infinity();
    if (nodes_.empty()) return best;
    // Nodes to look at, each with its box's squared distance: the nearer
    // child is looked at first, and a box no nearer than the best point found
    // is passed over.
    std::vector<std::pair<int, double>> stack;
    stack.reserve(64);
    stack.push_back({0, 0.0});
    while (!stack.empty()) {
        const auto [n, boxDistance] = stack.back();
        stack.pop_back();
        if (!(boxDistance < best.squared)) continue;
        const Node &node = nodes_[static_cast<std::size_t>(n)];
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; ++i) {
                const Piece &piece = pieces_[static_cast<std::size_t>(i)];
                const Point q = nearestOnTriangle(p, piece.a, piece.b, piece.c);
                const double d = squaredDistance(p, q);
                if (d < best.squared) best = {q, piece.triangle, d};
            }
            continue;
        }
        const Node &left = nodes_[static_cast<std::size_t>(node.first)];
        const Node &right = nodes_[static_cast<std::size_t>(node.first) + 1];
        const double l = squaredDistanceToBox(p, left.low, left.high);
        const double r = squaredDistanceToBox(p, right.low, right.high);
        if (l < r) {
            stack.push_back({node.first + 1, r});
            stack.push_back({node.first, l});
        } else {
            stack.push_back({node.first, l});
            stack.push_back({node.first + 1, r});
        }
    }
    return best;
}

NearestOnSurface::Hit NearestOnSurface::nearestFrom(const Point &p, const Hit &near) const {
    const Surface &s = *surface_;
    const auto nearestOn = [&](std::size_t t) {
        const auto &c = s.triangles[t];
        return nearestOnTriangle(p, s.points[static_cast<std::size_t>(c[0])],
                                 s.points[static_cast<std::size_t>(c[1])],
                                 s.points[static_cast<std::size_t>(c[2])]);
    };
    Hit best{nearestOn(near.triangle), near.triangle, 0};
    best.squared = squaredDistance(p, best.point);
    // Each step goes to a strictly nearer triangle, so the walk ends.
    for (int step = 0; step < 64; ++step) {
        const std::size_t from = best.triangle;
        for (int v : s.triangles[from])
            for (int i = around_.start[static_cast<std::size_t>(v)];
                 i < around_.start[static_cast<std::size_t>(v) + 1]; ++i) {
                const auto t = static_cast<std::size_t>(around_.cells[static_cast<std::size_t>(i)]);
                if (t == from) continue;
                const Point q = nearestOn(t);
                const double d = squaredDistance(p, q);
                if (d < best.squared) best = {q, t, d};
            }
        if (best.triangle == from) return best;
    }
    return nearest(p);
}
