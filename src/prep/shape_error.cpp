#include "prep/shape_error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using SoupTree = CGAL::AABB_tree<CGAL::AABB_traits<
    Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;

struct Side {
    double largest = 0, weighted = 0, area = 0;
};

// Distances need triangles only, not a manifold: any surface's triangles.
std::vector<Triangle3> triangles3(const Surface &s) {
    std::vector<Triangle3> out;
    out.reserve(s.triangles.size());
    const auto point = [&](int v) {
        const auto &p = s.points[static_cast<std::size_t>(v)];
        return Point3(p[0], p[1], p[2]);
    };
    for (const auto &t : s.triangles) out.emplace_back(point(t[0]), point(t[1]), point(t[2]));
    return out;
}

// The search structure of one surface's triangles. The nearest-corner search
// that starts each query needs only a point near every part of the surface:
// corners of at most about 100 thousand triangles, not of all of them.
void prepareTree(SoupTree &tree, const std::vector<Triangle3> &triangles) {
    tree.insert(triangles.begin(), triangles.end());
    tree.build();
    const std::size_t step = std::max<std::size_t>(1, triangles.size() / 100000);
    std::vector<Point3> corners;
    corners.reserve(triangles.size() / step + 1);
    for (std::size_t t = 0; t < triangles.size(); t += step) corners.push_back(triangles[t].vertex(0));
    tree.accelerate_distance_queries(corners.begin(), corners.end());
}

// A run of queries: points or triangle centres [begin, end) of `from`, to
// the triangles of `to`.
struct Queries {
    const Surface *from;
    const std::vector<int> *points;  // the points of `from` that triangles use
    const SoupTree *to;
    bool centres;
    std::size_t begin, end;
};

Side run(const Queries &q) {
    Side side;
    if (!q.centres) {
        for (std::size_t i = q.begin; i < q.end; ++i) {
            const auto &p = q.from->points[static_cast<std::size_t>((*q.points)[i])];
            side.largest = std::max(side.largest,
                                    std::sqrt(q.to->squared_distance(Point3(p[0], p[1], p[2]))));
        }
        return side;
    }
    for (std::size_t i = q.begin; i < q.end; ++i) {
        const auto &t = q.from->triangles[i];
        const auto &a = q.from->points[static_cast<std::size_t>(t[0])];
        const auto &b = q.from->points[static_cast<std::size_t>(t[1])];
        const auto &c = q.from->points[static_cast<std::size_t>(t[2])];
        const Point3 centre((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                            (a[2] + b[2] + c[2]) / 3);
        const double d = std::sqrt(q.to->squared_distance(centre));
        const double area = std::sqrt(CGAL::squared_area(Point3(a[0], a[1], a[2]),
                                                         Point3(b[0], b[1], b[2]),
                                                         Point3(c[0], c[1], c[2])));
        side.largest = std::max(side.largest, d);
        side.weighted += d * area;
        side.area += area;
    }
    return side;
}

std::vector<int> usedPoints(const Surface &s) {
    std::vector<char> used(s.points.size(), 0);
    for (const auto &t : s.triangles)
        for (int v : t) used[static_cast<std::size_t>(v)] = 1;
    std::vector<int> out;
    for (std::size_t v = 0; v < s.points.size(); ++v)
        if (used[v]) out.push_back(static_cast<int>(v));
    return out;
}

}  // namespace

ShapeError shapeError(const Surface &a, const Surface &b) {
    ShapeError e;
    if (a.triangles.empty() || b.triangles.empty()) return e;
    const std::vector<Triangle3> ta = triangles3(a), tb = triangles3(b);
    SoupTree treeA, treeB;
    {
        std::jthread other([&] { prepareTree(treeA, ta); });
        prepareTree(treeB, tb);
    }

    // The queries of both ways in runs that every core takes from in turn;
    // each run's sums are kept apart and added in order, so the figures do
    // not depend on which core ran what.
    const std::vector<int> pa = usedPoints(a), pb = usedPoints(b);
    constexpr std::size_t kRun = 1 << 15;
    std::vector<Queries> queries;
    for (const auto &[from, points, to] : {std::tuple{&a, &pa, &treeB}, std::tuple{&b, &pb, &treeA}}) {
        for (std::size_t i = 0; i < points->size(); i += kRun)
            queries.push_back({from, points, to, false, i, std::min(points->size(), i + kRun)});
        for (std::size_t i = 0; i < from->triangles.size(); i += kRun)
            queries.push_back({from, points, to, true, i, std::min(from->triangles.size(), i + kRun)});
    }
    std::vector<Side> sides(queries.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t q; (q = next++) < queries.size();) sides[q] = run(queries[q]);
    };
    {
        std::vector<std::jthread> helpers;
        const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        for (unsigned c = 1; c < cores; ++c) helpers.emplace_back(work);
        work();
    }

    Side ab, ba;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        Side &side = queries[q].from == &a ? ab : ba;
        side.largest = std::max(side.largest, sides[q].largest);
        side.weighted += sides[q].weighted;
        side.area += sides[q].area;
    }
    e.largest = std::max(ab.largest, ba.largest);
    const double ma_ = ab.area > 0 ? ab.weighted / ab.area : 0;
    const double mb_ = ba.area > 0 ? ba.weighted / ba.area : 0;
    e.mean = (ma_ + mb_) / 2;
    return e;
}
