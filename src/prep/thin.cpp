#include "prep/thin.h"

#include "surface/edges.h"
#include "surface/vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;

Point normal(const Point &a, const Point &b, const Point &c) { return triangleNormal(a, b, c); }

// A collapse may turn a triangle by at most half the crease angle, so that
// two neighbours that both turn cannot make a crease out of a smooth bend:
// the thinned surface keeps its bends for the remesher to follow.
// The rounds' lengths grow from this share of the shortest kept length, by
// this factor a round, so that short edges go before long ones.
constexpr double kFirstShare = 0.5;
constexpr double kGrowth = 1.15;
// At the full length, rounds go on while they still collapse this share of
// the points.
constexpr double kWorthARound = 0.01;
constexpr int kMostRounds = 200;
// Runs of crease edges shorter than this many times the length asked for are
// not kept.
constexpr double kLeastCrease = 3;

struct Thinner {
    std::vector<Point> &points;
    std::vector<Triangle> &triangles;
    std::vector<char> alive;   // per triangle
    // Per point: the other ends of its feature edges (borders and creases)
    // while it lies on one line of them (two ends), and whether it is a
    // corner (the end, branching or sharp turn of such lines), which stays.
    std::vector<std::array<int, 2>> line;
    std::vector<char> corner;
    std::vector<char> dirty;   // per point: its triangles changed this round
    std::vector<int> first;    // per point: its triangles in `around`, from this round's start
    std::vector<int> around;
    std::vector<int> ringA, ringB, shared, scratch;
    double leastTurnCosine;

    Thinner(std::vector<Point> &p, std::vector<Triangle> &t, double creaseAngle)
        : points(p), triangles(t), alive(t.size(), 1), line(p.size(), {-1, -1}), corner(p.size(), 0),
          dirty(p.size(), 0),
          leastTurnCosine(std::cos(creaseAngle / 2 * std::numbers::pi / 180)) {}

    bool onLine(int v) const { return line[static_cast<std::size_t>(v)][0] >= 0; }
    bool feature(int v) const { return onLine(v) || corner[static_cast<std::size_t>(v)]; }

    Point faceNormal(int t) const {
        const Triangle &c = triangles[static_cast<std::size_t>(t)];
        return normal(points[static_cast<std::size_t>(c[0])], points[static_cast<std::size_t>(c[1])],
                      points[static_cast<std::size_t>(c[2])]);
    }

    // Feature edges: borders, and creases (edges whose triangles' normals
    // differ by more than the crease angle) in runs of at least
    // `leastCrease` long; shorter runs are a scan's noise or a detail smaller
    // than the cells, which the remesher lets go in any case. A point on
    // exactly two feature edges that turn less than the crease angle is on a
    // line; on one, three or more, or on two that turn sharply, it is a
    // corner.
    void markFeatures(double creaseAngle, double leastCrease) {
        const double creaseCosine = std::cos(creaseAngle * std::numbers::pi / 180);
        std::vector<Side> sides = sortedSides(triangles);
        struct Edge {
            int a, b;
            bool border;
        };
        std::vector<Edge> features;
        for (std::size_t i = 0; i < sides.size();) {
            std::size_t j = i + 1;
            while (j < sides.size() && sides[j].first == sides[i].first) ++j;
            const int a = edgeLow(sides[i].first), b = edgeHigh(sides[i].first);
            if (j - i != 2) {
                features.push_back({a, b, true});
            } else {
                const Point n = faceNormal(sides[i].second), m = faceNormal(sides[i + 1].second);
                if (dot(n, m) < creaseCosine * std::sqrt(dot(n, n) * dot(m, m)))
                    features.push_back({a, b, false});
            }
            i = j;
        }
        sides = {};

        // Runs of creases: groups of crease edges joined at their points.
        std::vector<int> group(points.size(), -1);
        const auto root = [&](int v) { return componentRoot(group, v); };
        for (const Edge &e : features)
            if (!e.border) {
                for (int v : {e.a, e.b})
                    if (group[static_cast<std::size_t>(v)] < 0) group[static_cast<std::size_t>(v)] = v;
                joinComponents(group, e.a, e.b);
            }
        std::vector<double> runLength(points.size(), 0);
        const auto length = [&](const Edge &e) {
            const Point d = minus(points[static_cast<std::size_t>(e.a)], points[static_cast<std::size_t>(e.b)]);
            return norm(d);
        };
        for (const Edge &e : features)
            if (!e.border) runLength[static_cast<std::size_t>(root(e.a))] += length(e);

        std::vector<int> count(points.size(), 0);
        for (const Edge &e : features) {
            if (!e.border && runLength[static_cast<std::size_t>(root(e.a))] < leastCrease) continue;
            const int ends[2] = {e.a, e.b};
            for (int k = 0; k < 2; ++k) {
                const auto v = static_cast<std::size_t>(ends[k]);
                if (count[v] < 2) line[v][static_cast<std::size_t>(count[v])] = ends[1 - k];
                ++count[v];
            }
        }
        for (std::size_t v = 0; v < points.size(); ++v) {
            bool isCorner = count[v] == 1 || count[v] > 2;
            if (count[v] == 2) {
                const Point in = minus(points[v], points[static_cast<std::size_t>(line[v][0])]);
                const Point out = minus(points[static_cast<std::size_t>(line[v][1])], points[v]);
                isCorner = dot(in, out) < creaseCosine * std::sqrt(dot(in, in) * dot(out, out));
            }
            if (isCorner || count[v] != 2) line[v] = {-1, -1};
            corner[v] = isCorner;
        }
    }

    void index() {
        first.assign(points.size() + 1, 0);
        for (std::size_t t = 0; t < triangles.size(); ++t)
            if (alive[t])
                for (int v : triangles[t]) ++first[static_cast<std::size_t>(v) + 1];
        for (std::size_t v = 0; v < points.size(); ++v) first[v + 1] += first[v];
        around.resize(static_cast<std::size_t>(first.back()));
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (std::size_t t = 0; t < triangles.size(); ++t)
            if (alive[t])
                for (int v : triangles[t])
                    around[static_cast<std::size_t>(fill[static_cast<std::size_t>(v)]++)] = static_cast<int>(t);
        std::fill(dirty.begin(), dirty.end(), 0);
    }

    // The points joined to `v` by an edge, sorted.
    void ring(int v, std::vector<int> &out) const {
        out.clear();
        for (int i = first[static_cast<std::size_t>(v)]; i < first[static_cast<std::size_t>(v) + 1]; ++i)
            for (int w : triangles[static_cast<std::size_t>(around[static_cast<std::size_t>(i)])])
                if (w != v) out.push_back(w);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // Whether the triangles of `v` other than those on the edge to `other`
    // keep their facing and some area with `v` moved to `to`.
    bool keepsFacing(int v, int other, const Point &to, double leastTwiceArea) const {
        for (int i = first[static_cast<std::size_t>(v)]; i < first[static_cast<std::size_t>(v) + 1]; ++i) {
            const Triangle &c = triangles[static_cast<std::size_t>(around[static_cast<std::size_t>(i)])];
            if (c[0] == other || c[1] == other || c[2] == other) continue;
            Point p[3];
            for (int k = 0; k < 3; ++k) p[k] = points[static_cast<std::size_t>(c[k])];
            const Point before = normal(p[0], p[1], p[2]);
            for (int k = 0; k < 3; ++k)
                if (c[k] == v) p[k] = to;
            const Point after = normal(p[0], p[1], p[2]);
            const double afterLength = std::sqrt(dot(after, after));
            if (afterLength <= leastTwiceArea) return false;
            if (dot(before, after) < leastTurnCosine * std::sqrt(dot(before, before)) * afterLength)
                return false;
        }
        return true;
    }

    // Collapses the edge a-b if that keeps the topology, the borders and the
    // facing; returns whether it did.
    bool collapse(int a, int b, double leastTwiceArea) {
        // A feature point only goes along its line, into the next point of
        // the line or a corner at its end; any other point goes into a
        // feature point where it meets one, or meets its partner halfway.
        if (feature(b) && !feature(a)) std::swap(a, b);  // b is the point that goes
        const auto along = [&](int from, int to) {
            return onLine(from) && (line[static_cast<std::size_t>(from)][0] == to ||
                                    line[static_cast<std::size_t>(from)][1] == to);
        };
        if (feature(b)) {
            if (corner[static_cast<std::size_t>(b)]) std::swap(a, b);  // the corner stays
            if (corner[static_cast<std::size_t>(b)] || !along(b, a)) return false;
        }
        const Point to = feature(a)
                             ? points[static_cast<std::size_t>(a)]
                             : Point{(points[static_cast<std::size_t>(a)][0] + points[static_cast<std::size_t>(b)][0]) / 2,
                                     (points[static_cast<std::size_t>(a)][1] + points[static_cast<std::size_t>(b)][1]) / 2,
                                     (points[static_cast<std::size_t>(a)][2] + points[static_cast<std::size_t>(b)][2]) / 2};

        // The link condition: the points next to both ends are exactly the
        // far corners of the edge's triangles, else the collapse would join
        // two sheets or pinch a handle or a hole shut.
        shared.clear();
        for (int i = first[static_cast<std::size_t>(a)]; i < first[static_cast<std::size_t>(a) + 1]; ++i) {
            const Triangle &c = triangles[static_cast<std::size_t>(around[static_cast<std::size_t>(i)])];
            if (c[0] == b || c[1] == b || c[2] == b)
                for (int w : c)
                    if (w != a && w != b) shared.push_back(w);
        }
        ring(a, ringA);
        ring(b, ringB);
        scratch.clear();
        std::set_intersection(ringA.begin(), ringA.end(), ringB.begin(), ringB.end(),
                              std::back_inserter(scratch));
        if (scratch.size() != shared.size()) return false;
        // A closed piece of four points (a tetrahedron) would fold flat.
        if (ringA.size() + ringB.size() - scratch.size() - 2 < 3) return false;

        if (!keepsFacing(a, b, to, leastTwiceArea) || !keepsFacing(b, a, to, leastTwiceArea)) return false;

        for (int v : {a, b})
            for (int i = first[static_cast<std::size_t>(v)]; i < first[static_cast<std::size_t>(v) + 1]; ++i) {
                const auto t = static_cast<std::size_t>(around[static_cast<std::size_t>(i)]);
                Triangle &c = triangles[t];
                for (int w : c) dirty[static_cast<std::size_t>(w)] = 1;
                if (v == a) continue;
                if (c[0] == a || c[1] == a || c[2] == a)
                    alive[t] = 0;
                else
                    for (int &w : c)
                        if (w == b) w = a;
            }
        points[static_cast<std::size_t>(a)] = to;
        if (onLine(b)) {
            // b's line now runs through a: its other neighbour on the line
            // takes a for b, and so does a (unless a corner, which keeps no
            // line).
            const auto &ends = line[static_cast<std::size_t>(b)];
            const int beyond = ends[0] == a ? ends[1] : ends[0];
            for (int &w : line[static_cast<std::size_t>(beyond)])
                if (w == b) w = a;
            if (onLine(a))
                for (int &w : line[static_cast<std::size_t>(a)])
                    if (w == b) w = beyond;
            line[static_cast<std::size_t>(b)] = {-1, -1};
        }
        return true;
    }

    // One round: every edge shorter than `length` whose ends are untouched
    // this round.
    long round(double length) {
        index();
        const double length2 = length * length;
        // A triangle of no area left by a collapse breaks the remesher's
        // projection; anything below a millionth of a cell's size counts.
        const double leastTwiceArea = 1e-6 * length2;
        long collapsed = 0;
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            for (int k = 0; k < 3 && alive[t]; ++k) {
                const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
                if (dirty[static_cast<std::size_t>(a)] || dirty[static_cast<std::size_t>(b)]) continue;
                const Point d = minus(points[static_cast<std::size_t>(a)], points[static_cast<std::size_t>(b)]);
                if (dot(d, d) >= length2) continue;
                if (collapse(a, b, leastTwiceArea)) ++collapsed;
            }
        }
        return collapsed;
    }

    void compact() {
        std::vector<int> renumber(points.size(), -1);
        std::size_t kept = 0;
        for (std::size_t t = 0; t < triangles.size(); ++t)
            if (alive[t]) {
                triangles[kept++] = triangles[t];
                for (int v : triangles[t]) renumber[static_cast<std::size_t>(v)] = 0;
            }
        triangles.resize(kept);
        int next = 0;
        for (std::size_t v = 0; v < points.size(); ++v)
            if (renumber[v] == 0) {
                renumber[v] = next;
                points[static_cast<std::size_t>(next++)] = points[v];
            }
        points.resize(static_cast<std::size_t>(next));
        for (Triangle &c : triangles)
            for (int &v : c) v = renumber[static_cast<std::size_t>(v)];
    }
};

}  // namespace

void thinSurface(Surface &s, double shortest, double creaseAngle) {
    if (!(shortest > 0) || s.triangles.empty()) return;
    Thinner thinner(s.points, s.triangles, creaseAngle);
    thinner.markFeatures(creaseAngle, kLeastCrease * shortest);
    double share = kFirstShare;
    std::vector<char> used(s.points.size(), 0);
    for (const auto &t : s.triangles)
        for (int v : t) used[static_cast<std::size_t>(v)] = 1;
    auto points = static_cast<double>(std::count(used.begin(), used.end(), 1));
    for (int r = 0; r < kMostRounds; ++r) {
        const long collapsed = thinner.round(shortest * share);
        points -= static_cast<double>(collapsed);
        if (share >= 1 && static_cast<double>(collapsed) < kWorthARound * points) break;
        share = std::min(1.0, share * kGrowth);
    }
    thinner.compact();
}
