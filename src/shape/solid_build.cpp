// The painted surface's neighbourhoods, the paint's corner joins and pieces,
// the moves of the points and the two constructions of the solid modes. No
// geometry library: plain arrays over the surface's points and triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "shape/solid_parts.h"
#include "surface/geometry.h"

namespace solidparts {
namespace {

std::uint64_t directedKey(int from, int to) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) |
           static_cast<std::uint32_t>(to);
}

// The corner of triangle `c` that is point v.
int cornerOf(const std::array<int, 3> &c, int v) { return c[0] == v ? 0 : c[1] == v ? 1 : 2; }

// The triangles around point v in turning order, following `across`: the one
// after t is across t's edge that ends at v. `cyclic` tells whether the last
// is followed by the first (a point inside the surface) or the fan runs from
// one hole edge to another.
void orderedFan(const Surface &s, const Topology &t, int v, std::vector<int> &fan, bool &cyclic) {
    fan.clear();
    const int begin = t.fans.start[v], end = t.fans.start[v + 1];
    if (begin == end) {
        cyclic = false;
        return;
    }
    auto next = [&](int f) { return t.across[3 * f + (cornerOf(s.triangles[f], v) + 2) % 3]; };
    auto prev = [&](int f) { return t.across[3 * f + cornerOf(s.triangles[f], v)]; };
    // Back up to the start of the fan when it does not close.
    const int start = t.fans.cells[begin];
    int first = start;
    for (int f = prev(start), steps = 0; f != -1 && f != start && steps < end - begin;
         f = prev(f), ++steps)
        first = f;
    int f = first;
    do {
        fan.push_back(f);
        f = next(f);
    } while (f != -1 && f != first && static_cast<int>(fan.size()) <= end - begin);
    cyclic = f == first;
}

// The distance from x to the wedge spanned by u and w from the origin (all
// a, b >= 0 of a u + b w).
double wedgeDistance(const Vec3 &x, const Vec3 &u, const Vec3 &w) {
    const Vec3 uw = cross(u, w);
    const double len = norm(uw);
    const Vec3 n = scale(uw, 1 / len);
    const double h = dot(x, n);
    const Vec3 flat = minus(x, scale(n, h));
    const double a = dot(cross(flat, w), n) / len, b = dot(cross(u, flat), n) / len;
    if (a >= 0 && b >= 0) return std::fabs(h);
    auto toRay = [&](const Vec3 &r) {
        const Vec3 unit = scale(r, 1 / norm(r));
        return norm(minus(x, scale(unit, std::max(0.0, dot(x, unit)))));
    };
    return std::min(toRay(u), toRay(w));
}

// How squarely a move must face each triangle of its fan: the least cosine
// between the move and a triangle's normal (0.1: within about 84 degrees). A
// move that leaves a triangle of its fan behind, or runs nearly along its
// plane, turns that triangle's moved copy over at any value, however small;
// at crumpled tips and folds of a scan the angle-weighted normal can do so.
constexpr double kLeastFacing = 0.1;
// Rounds of the search for a better direction.
constexpr int kFacingRounds = 60;

// Where the unit direction `x` (the angle-weighted normal times `sign`) faces
// some triangle of point v's fan less squarely than kLeastFacing, turns it
// toward the direction that faces the least squarely faced triangle most:
// each round a step toward that triangle's normal, smaller round by round,
// keeping the best direction seen. Leaves `x` as it is where it already
// faces every triangle well enough, so smooth fans move as before. `unit`
// holds every triangle's unit normal (not a number for one of no area,
// which is then passed over).
void facingEveryTriangle(const std::vector<Vec3> &unit, const Topology &t, int v, double sign, Vec3 &x) {
    auto worstOf = [&](const Vec3 &d, int &which) {
        double worst = 2;
        for (int i = t.fans.start[v]; i < t.fans.start[v + 1]; ++i) {
            const double facing = sign * dot(d, unit[t.fans.cells[i]]);
            if (facing < worst) {
                worst = facing;
                which = t.fans.cells[i];
            }
        }
        return worst;
    };
    int which = -1;
    double best = worstOf(x, which);
    if (best >= kLeastFacing || which < 0) return;
    Vec3 d = x, bestDir = x;
    for (int round = 1; round <= kFacingRounds; ++round) {
        const double step = sign / (round + 1);
        const Vec3 next = along(d, unit[which], step);
        const double l = norm(next);
        if (!(l > 0)) break;
        d = scale(next, 1 / l);
        const double worst = worstOf(d, which);
        if (worst > best) {
            best = worst;
            bestDir = d;
        }
    }
    x = bestDir;
}

}  // namespace

bool buildTopology(const Surface &s, Topology &t, std::string &error) {
    const int nt = static_cast<int>(s.triangles.size()), np = static_cast<int>(s.points.size());
    char line[400];
    std::vector<std::pair<std::uint64_t, int>> edges;
    edges.reserve(3 * static_cast<std::size_t>(nt));
    for (int i = 0; i < nt; ++i) {
        const auto &c = s.triangles[i];
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
            std::snprintf(line, sizeof line, "triangle %d names a point twice (%d, %d, %d)", i, c[0],
                          c[1], c[2]);
            error = line;
            return false;
        }
        for (int k = 0; k < 3; ++k) edges.push_back({directedKey(c[k], c[(k + 1) % 3]), 3 * i + k});
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t e = 1; e < edges.size(); ++e)
        if (edges[e].first == edges[e - 1].first) {
            const auto &c = s.triangles[edges[e].second / 3];
            const int k = edges[e].second % 3;
            const Vec3 &a = s.points[c[k]], &b = s.points[c[(k + 1) % 3]];
            std::snprintf(line, sizeof line,
                          "the edge from point %d to point %d near %s is run the same way by "
                          "triangles %d and %d (three triangles on one edge, or two facing opposite "
                          "ways)",
                          c[k], c[(k + 1) % 3],
                          place({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}).c_str(),
                          edges[e - 1].second / 3, edges[e].second / 3);
            error = line;
            return false;
        }
    // No corner named twice and no edge run twice the same way: an edge has
    // one triangle (the border) or two that run it opposite ways, so the
    // triangle across is the edge table's.
    const EdgeTable table = edgeTable(s.triangles);
    t.across.assign(3 * static_cast<std::size_t>(nt), -1);
    t.boundaryEdges = 0;
    t.firstBoundary = -1;
    for (int id = 0; id < 3 * nt; ++id) {
        t.across[id] = table.across(id / 3, id % 3);
        if (t.across[id] < 0 && t.firstBoundary < 0) t.firstBoundary = id;
    }
    for (int c : table.count) t.boundaryEdges += c == 1;
    t.fans = fansOf(static_cast<std::size_t>(np), s.triangles);
    std::vector<int> fan;
    for (int v = 0; v < np; ++v) {
        bool cyclic = false;
        orderedFan(s, t, v, fan, cyclic);
        if (static_cast<int>(fan.size()) != t.fans.start[v + 1] - t.fans.start[v]) {
            std::snprintf(line, sizeof line,
                          "the triangles around point %d at %s form more than one fan (they meet "
                          "only at that point: parts of the surface that touch there)",
                          v, place(s.points[v]).c_str());
            error = line;
            return false;
        }
    }
    return true;
}

long joinCornerTouches(const Surface &s, const Topology &t, std::vector<std::uint8_t> &light) {
    const int np = static_cast<int>(s.points.size());
    std::vector<int> queue;
    std::vector<std::uint8_t> queued(np, 1);
    queue.reserve(np);
    for (int v = np - 1; v >= 0; --v) queue.push_back(v);
    std::vector<int> fan;
    struct Run {
        int from, length;
        bool light;
    };
    std::vector<Run> runs;
    long turned = 0;
    while (!queue.empty()) {
        const int v = queue.back();
        queue.pop_back();
        queued[v] = 0;
        bool cyclic = false;
        orderedFan(s, t, v, fan, cyclic);
        const int n = static_cast<int>(fan.size());
        runs.clear();
        for (int i = 0; i < n; ++i) {
            const bool l = light[fan[i]] != 0;
            if (runs.empty() || runs.back().light != l)
                runs.push_back({i, 1, l});
            else
                ++runs.back().length;
        }
        if (cyclic && runs.size() > 1 && runs.front().light == runs.back().light) {
            runs.front().from = runs.back().from;
            runs.front().length += runs.back().length;
            runs.pop_back();
        }
        long lightRuns = 0;
        for (const Run &r : runs) lightRuns += r.light;
        if (lightRuns < 2) continue;
        // Which dark runs stay: around a closed fan the largest; on a fan that
        // ends at holes, those at its ends.
        std::vector<std::uint8_t> stays(runs.size(), 0);
        if (cyclic) {
            int largest = -1;
            for (int r = 0; r < static_cast<int>(runs.size()); ++r)
                if (!runs[r].light && (largest < 0 || runs[r].length > runs[largest].length))
                    largest = r;
            if (largest >= 0) stays[largest] = 1;
        } else {
            stays.front() = 1;
            stays.back() = 1;
        }
        for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
            if (runs[r].light || stays[r]) continue;
            for (int i = 0; i < runs[r].length; ++i) {
                const int f = fan[(runs[r].from + i) % n];
                light[f] = 1;
                ++turned;
                for (int u : s.triangles[f])
                    if (!queued[u]) {
                        queued[u] = 1;
                        queue.push_back(u);
                    }
            }
        }
    }
    return turned;
}

Pieces lightPieces(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &light) {
    const int nt = static_cast<int>(s.triangles.size());
    std::vector<int> parent(nt);
    for (int i = 0; i < nt; ++i) parent[i] = i;
    for (int i = 0; i < nt; ++i) {
        if (!light[i]) continue;
        for (int k = 0; k < 3; ++k) {
            const int o = t.across[3 * i + k];
            if (o > i && light[o]) joinComponents(parent, o, i);
        }
    }
    Pieces p;
    p.of.assign(nt, -1);
    std::vector<int> pieceOfRoot(nt, -1);
    for (int i = 0; i < nt; ++i) {
        if (!light[i]) continue;
        const int r = componentRoot(parent, i);
        if (pieceOfRoot[r] < 0) {
            pieceOfRoot[r] = static_cast<int>(p.area.size());
            p.area.push_back(0);
        }
        p.of[i] = pieceOfRoot[r];
        const auto &c = s.triangles[i];
        p.area[p.of[i]] += twiceArea(s.points[c[0]], s.points[c[1]], s.points[c[2]]) / 2;
    }
    return p;
}

std::vector<Vec3> unitMoves(const Surface &s, const Topology &t, double sign) {
    const int np = static_cast<int>(s.points.size());
    // Each triangle's unit normal (not a number for one of no area, which
    // unitMoves' callers have ruled out), and the angle-weighted sums.
    std::vector<Vec3> unit(s.triangles.size());
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        const auto &c = s.triangles[i];
        const Vec3 n = triangleNormal(s.points[c[0]], s.points[c[1]], s.points[c[2]]);
        unit[i] = scale(n, 1 / norm(n));
    }
    const std::vector<Vec3> normal = vertexNormalSums(s.points, s.triangles, unit, NormalWeight::angle);
    std::vector<Vec3> move(np, Vec3{0, 0, 0});
    for (int v = 0; v < np; ++v) {
        const double len = norm(normal[v]);
        if (!(len > 0)) continue;  // unused point, or a fan that folds flat onto itself
        Vec3 x = scale(normal[v], sign / len);
        facingEveryTriangle(unit, t, v, sign, x);
        double reach = 1;
        for (int i = t.fans.start[v]; i < t.fans.start[v + 1]; ++i) {
            const auto &c = s.triangles[t.fans.cells[i]];
            const int k = cornerOf(c, v);
            reach = std::min(reach, wedgeDistance(x, minus(s.points[c[(k + 1) % 3]], s.points[v]),
                                                  minus(s.points[c[(k + 2) % 3]], s.points[v])));
        }
        move[v] = scale(x, 1 / std::max(reach, 0.1));
    }
    return move;
}

std::vector<Vec3> movedPoints(const Surface &s, const std::vector<std::uint8_t> &sheet,
                              const std::vector<Vec3> &move, double value) {
    std::vector<Vec3> moved(s.points);
    std::vector<std::uint8_t> done(s.points.size(), 0);
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        if (!sheet[i]) continue;
        for (int v : s.triangles[i]) {
            if (done[v]) continue;
            done[v] = 1;
            moved[v] = along(s.points[v], move[v], value);
        }
    }
    return moved;
}

namespace {

// Output indices of the points of `s` that `baseUsed` marks, in order, then
// of the moved points that `movedUsed` marks.
struct Layout {
    std::vector<int> base, moved;
};

void layOut(const Surface &s, const std::vector<std::uint8_t> &baseUsed,
            const std::vector<std::uint8_t> &movedUsed, const std::vector<Vec3> &moved,
            Surface &out, Layout &l, int &firstMoved) {
    const int np = static_cast<int>(s.points.size());
    l.base.assign(np, -1);
    l.moved.assign(np, -1);
    out.points.clear();
    for (int v = 0; v < np; ++v)
        if (baseUsed[v]) {
            l.base[v] = static_cast<int>(out.points.size());
            out.points.push_back(s.points[v]);
        }
    firstMoved = static_cast<int>(out.points.size());
    for (int v = 0; v < np; ++v)
        if (movedUsed[v]) {
            l.moved[v] = static_cast<int>(out.points.size());
            out.points.push_back(moved[v]);
        }
}

}  // namespace

void buildRelief(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &light,
                 const std::vector<Vec3> &moved, Surface &out, std::vector<std::uint8_t> *outLight,
                 std::vector<int> *source, int &firstMoved) {
    const int nt = static_cast<int>(s.triangles.size()), np = static_cast<int>(s.points.size());
    std::vector<std::uint8_t> baseUsed(np, 0), movedUsed(np, 0);
    for (int i = 0; i < nt; ++i)
        for (int v : s.triangles[i]) (light[i] ? movedUsed : baseUsed)[v] = 1;
    Layout l;
    layOut(s, baseUsed, movedUsed, moved, out, l, firstMoved);
    out.triangles.clear();
    if (outLight != nullptr) outLight->clear();
    if (source != nullptr) source->clear();
    auto emit = [&](int a, int b, int c, std::uint8_t flag, int from) {
        out.triangles.push_back({a, b, c});
        if (outLight != nullptr) outLight->push_back(flag);
        if (source != nullptr) source->push_back(from);
    };
    for (int i = 0; i < nt; ++i) {
        const auto &c = s.triangles[i];
        if (light[i])
            emit(l.moved[c[0]], l.moved[c[1]], l.moved[c[2]], 1, i);
        else
            emit(l.base[c[0]], l.base[c[1]], l.base[c[2]], 0, -1);
    }
    // A wall on the light triangle's edge a -> b, whose dark neighbour runs
    // b -> a: the quad a, b, b', a' in the light triangle's turning sense.
    for (int i = 0; i < nt; ++i) {
        if (!light[i]) continue;
        const auto &c = s.triangles[i];
        for (int k = 0; k < 3; ++k) {
            const int o = t.across[3 * i + k];
            if (o < 0 || light[o]) continue;
            const int a = c[k], b = c[(k + 1) % 3];
            emit(l.base[a], l.base[b], l.moved[b], 1, i);
            emit(l.base[a], l.moved[b], l.moved[a], 1, i);
        }
    }
}

void buildShell(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &keep,
                const std::vector<Vec3> &moved, Surface &out, std::vector<int> *source,
                int &firstMoved) {
    const int nt = static_cast<int>(s.triangles.size()), np = static_cast<int>(s.points.size());
    std::vector<std::uint8_t> used(np, 0);
    for (int i = 0; i < nt; ++i)
        if (keep[i])
            for (int v : s.triangles[i]) used[v] = 1;
    Layout l;
    layOut(s, used, used, moved, out, l, firstMoved);
    out.triangles.clear();
    if (source != nullptr) source->clear();
    auto emit = [&](int a, int b, int c, int from) {
        out.triangles.push_back({a, b, c});
        if (source != nullptr) source->push_back(from);
    };
    for (int i = 0; i < nt; ++i) {
        if (!keep[i]) continue;
        const auto &c = s.triangles[i];
        emit(l.base[c[0]], l.base[c[1]], l.base[c[2]], -1);
        emit(l.moved[c[0]], l.moved[c[2]], l.moved[c[1]], i);
    }
    // A wall on the kept triangle's edge a -> b: the quad b, a, a', b', which
    // runs the edge b -> a and the inside's copy a' -> b', cut along the
    // same diagonal (a to b') as the relief's wall on that edge, so that a
    // split's two bodies share it exactly.
    for (int i = 0; i < nt; ++i) {
        if (!keep[i]) continue;
        const auto &c = s.triangles[i];
        for (int k = 0; k < 3; ++k) {
            const int o = t.across[3 * i + k];
            if (o >= 0 && keep[o]) continue;
            const int a = c[k], b = c[(k + 1) % 3];
            emit(l.base[a], l.moved[b], l.base[b], i);
            emit(l.base[a], l.moved[a], l.moved[b], i);
        }
    }
}

}  // namespace solidparts
