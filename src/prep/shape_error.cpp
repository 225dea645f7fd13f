#include "prep/shape_error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "prep/nearest.h"
#include "surface/vec3.h"

namespace {

// Triangles of a CAD export that reach across the object are cut, for the
// search only, into pieces no longer than this share of the diagonal.
constexpr double kLongestPieceShare = 0.04;

// The distances one way, from the triangles of one surface to the other.
struct OneWay {
    double largest = 0, weighted = 0, area = 0;
};

// A run of queries: points or triangle centres [begin, end) of `from`, to
// the triangles of `to`.
struct Queries {
    const Surface *from;
    const std::vector<int> *points;  // the points of `from` that triangles use
    const NearestOnSurface *to;
    bool centres;
    std::size_t begin, end;
};

OneWay run(const Queries &q) {
    OneWay side;
    if (!q.centres) {
        for (std::size_t i = q.begin; i < q.end; ++i) {
            const auto &p = q.from->points[static_cast<std::size_t>((*q.points)[i])];
            side.largest = std::max(side.largest, std::sqrt(q.to->nearest(p).squared));
        }
        return side;
    }
    for (std::size_t i = q.begin; i < q.end; ++i) {
        const auto &t = q.from->triangles[i];
        const auto &a = q.from->points[static_cast<std::size_t>(t[0])];
        const auto &b = q.from->points[static_cast<std::size_t>(t[1])];
        const auto &c = q.from->points[static_cast<std::size_t>(t[2])];
        const NearestOnSurface::Point centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                                             (a[2] + b[2] + c[2]) / 3};
        const double d = std::sqrt(q.to->nearest(centre).squared);
        const double area = twiceArea(a, b, c) / 2;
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
    const double longest = kLongestPieceShare * std::max(measureSize(a).diagonal, measureSize(b).diagonal);
    std::unique_ptr<NearestOnSurface> treeA, treeB;
    {
        std::jthread other([&] { treeA = std::make_unique<NearestOnSurface>(a, longest); });
        treeB = std::make_unique<NearestOnSurface>(b, longest);
    }

    // The queries of both ways in runs that every core takes from in turn;
    // each run's sums are kept apart and added in order, so the figures do
    // not depend on which core ran what.
    const std::vector<int> pa = usedPoints(a), pb = usedPoints(b);
    constexpr std::size_t kRun = 1 << 15;
    std::vector<Queries> queries;
    for (const auto &[from, points, to] : {std::tuple{&a, &pa, treeB.get()}, std::tuple{&b, &pb, treeA.get()}}) {
        for (std::size_t i = 0; i < points->size(); i += kRun)
            queries.push_back({from, points, to, false, i, std::min(points->size(), i + kRun)});
        for (std::size_t i = 0; i < from->triangles.size(); i += kRun)
            queries.push_back({from, points, to, true, i, std::min(from->triangles.size(), i + kRun)});
    }
    std::vector<OneWay> sides(queries.size());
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

    OneWay ab, ba;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        OneWay &side = queries[q].from == &a ? ab : ba;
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
