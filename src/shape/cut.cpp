// The cut of a grown pattern: the per-vertex field, its refinement near the
// border, the threshold and the split of the triangles along the iso-line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "bands/bands.h"
#include "shape/shape.h"
#include "surface/edges.h"
#include "surface/geometry.h"
#include "surface/vec3.h"

namespace {

using Clock = std::chrono::steady_clock;
using Point = std::array<double, 3>;
using Corners = std::array<int, 3>;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double triangleArea(const Point &a, const Point &b, const Point &c) {
    return twiceArea(a, b, c) / 2;
}

// A surface with a value at every point: the field being refined.
struct Field {
    std::vector<Point> points;
    std::vector<double> value;
    std::vector<Corners> triangles;
};

// The corner of triangle t that is not on edge `edge`.
int opposite(const Field &f, const EdgeTable &e, int t, int edge) {
    for (int k = 0; k < 3; ++k)
        if (e.side[static_cast<std::size_t>(3 * t + k)] == edge)
            return f.triangles[static_cast<std::size_t>(t)][static_cast<std::size_t>((k + 2) % 3)];
    return -1;
}

// The share of triangle (values a, b, c) above `level`, for the linear field.
double shareAbove(double a, double b, double c, double level) {
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    if (level >= c) return 0;
    if (level < a) return 1;
    if (level >= b) return (c - level) * (c - level) / ((c - a) * (c - b));
    return 1 - (level - a) * (level - a) / ((c - a) * (b - a));
}

// Each triangle's area into `area`; returns their sum.
double triangleAreas(const Field &f, std::vector<double> &area) {
    area.resize(f.triangles.size());
    double total = 0;
    for (std::size_t t = 0; t < f.triangles.size(); ++t) {
        const Corners &c = f.triangles[t];
        area[t] = triangleArea(f.points[static_cast<std::size_t>(c[0])],
                               f.points[static_cast<std::size_t>(c[1])],
                               f.points[static_cast<std::size_t>(c[2])]);
        total += area[t];
    }
    return total;
}

// The share of the field's area above `level` (the linear field on each
// triangle), given the triangles' areas and their sum.
double shareOfArea(const Field &f, const std::vector<double> &area, double total, double level) {
    double s = 0;
    for (std::size_t t = 0; t < f.triangles.size(); ++t) {
        const Corners &c = f.triangles[t];
        s += area[t] * shareAbove(f.value[static_cast<std::size_t>(c[0])],
                                  f.value[static_cast<std::size_t>(c[1])],
                                  f.value[static_cast<std::size_t>(c[2])], level);
    }
    return s / total;
}

// The level between `lo` and `hi` where `above(level)`, the share above a
// level (falling as the level rises), meets `share`: bisection, at most
// `rounds` steps.
template <class Above>
double bisectLevel(double lo, double hi, double share, int rounds, const Above &above) {
    for (int round = 0; round < rounds && hi - lo > 1e-12 * (std::fabs(hi) + std::fabs(lo)); ++round) {
        const double mid = lo + (hi - lo) / 2;
        (above(mid) > share ? lo : hi) = mid;
    }
    return lo + (hi - lo) / 2;
}

// The lowest and highest value of the field.
void valueRange(const Field &f, double &lo, double &hi) {
    for (double v : f.value) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// The level above which `share` of the field's area lies.
double levelForShare(const Field &f, double share) {
    std::vector<double> area;
    const double total = triangleAreas(f, area);
    double lo = INFINITY, hi = -INFINITY;
    valueRange(f, lo, hi);
    if (!(hi > lo) || !(total > 0)) return lo;
    return bisectLevel(lo, hi, share, 60,
                       [&](double level) { return shareOfArea(f, area, total, level); });
}

bool crosses(const Field &f, const Corners &c, double level) {
    const bool a = f.value[static_cast<std::size_t>(c[0])] > level;
    return a != (f.value[static_cast<std::size_t>(c[1])] > level) ||
           a != (f.value[static_cast<std::size_t>(c[2])] > level);
}

// Loop's weight of the ring for a point of n neighbours.
double loopBeta(int n) {
    const double c = 3.0 / 8 + std::cos(2 * M_PI / n) / 4;
    return (5.0 / 8 - c * c) / n;
}

// One round of refinement near the iso-line at `level`.
void refine(Field &f, double level) {
    const EdgeTable e = edgeTable(f.triangles);
    const std::size_t nt = f.triangles.size(), ne = e.ends.size();
    std::vector<char> red(nt, 0), split(ne, 0);
    for (std::size_t t = 0; t < nt; ++t) red[t] = crosses(f, f.triangles[t], level);
    // A triangle with two or three split edges is split in four too; one with
    // a single split edge is halved.
    std::vector<int> work;
    for (std::size_t t = 0; t < nt; ++t)
        if (red[t]) work.push_back(static_cast<int>(t));
    while (!work.empty()) {
        const int t = work.back();
        work.pop_back();
        for (int k = 0; k < 3; ++k) {
            const int id = e.side[static_cast<std::size_t>(3 * t + k)];
            if (split[static_cast<std::size_t>(id)]) continue;
            split[static_cast<std::size_t>(id)] = 1;
            for (int j = 0; j < std::min(2, e.count[static_cast<std::size_t>(id)]); ++j) {
                const int u = e.cells[static_cast<std::size_t>(id)][static_cast<std::size_t>(j)];
                if (red[static_cast<std::size_t>(u)]) continue;
                int splits = 0;
                for (int m = 0; m < 3; ++m)
                    splits += split[static_cast<std::size_t>(e.side[static_cast<std::size_t>(3 * u + m)])];
                if (splits >= 2) {
                    red[static_cast<std::size_t>(u)] = 1;
                    work.push_back(u);
                }
            }
        }
    }

    // New points: edge midpoints, their values by Loop's edge rule.
    std::vector<int> middle(ne, -1);
    const std::vector<double> old = f.value;
    for (std::size_t id = 0; id < ne; ++id) {
        if (!split[id]) continue;
        const int a = e.ends[id][0], b = e.ends[id][1];
        const Point &p = f.points[static_cast<std::size_t>(a)], &q = f.points[static_cast<std::size_t>(b)];
        double v = (old[static_cast<std::size_t>(a)] + old[static_cast<std::size_t>(b)]) / 2;
        if (e.count[id] == 2) {
            const int c = opposite(f, e, e.cells[id][0], static_cast<int>(id));
            const int d = opposite(f, e, e.cells[id][1], static_cast<int>(id));
            if (c >= 0 && d >= 0)
                v = 3.0 / 8 * (old[static_cast<std::size_t>(a)] + old[static_cast<std::size_t>(b)]) +
                    1.0 / 8 * (old[static_cast<std::size_t>(c)] + old[static_cast<std::size_t>(d)]);
        }
        middle[id] = static_cast<int>(f.points.size());
        f.points.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
        f.value.push_back(v);
    }

    // Old points inside the refined zone: Loop's vertex rule. Points on a
    // border or non-manifold edge, or with a triangle outside the zone, keep
    // their value.
    const std::size_t np = old.size();
    std::vector<double> ring(np, 0);
    std::vector<int> neighbours(np, 0), triangles(np, 0), inZone(np, 0);
    std::vector<char> fixed(np, 0);
    for (std::size_t id = 0; id < ne; ++id) {
        const auto a = static_cast<std::size_t>(e.ends[id][0]), b = static_cast<std::size_t>(e.ends[id][1]);
        if (e.count[id] != 2) fixed[a] = fixed[b] = 1;
        ring[a] += old[b];
        ring[b] += old[a];
        ++neighbours[a];
        ++neighbours[b];
    }
    for (std::size_t t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) {
            const auto v = static_cast<std::size_t>(f.triangles[t][static_cast<std::size_t>(k)]);
            ++triangles[v];
            inZone[v] += red[t];
        }
    for (std::size_t v = 0; v < np; ++v) {
        const int n = neighbours[v];
        if (fixed[v] || n < 3 || inZone[v] != triangles[v] || n != triangles[v]) continue;
        const double beta = loopBeta(n);
        f.value[v] = (1 - n * beta) * old[v] + beta * ring[v];
    }

    std::vector<Corners> finer;
    finer.reserve(nt + 3 * static_cast<std::size_t>(std::count(red.begin(), red.end(), 1)) + ne);
    for (std::size_t t = 0; t < nt; ++t) {
        const Corners &c = f.triangles[t];
        int m[3];
        int splits = 0, at = -1;
        for (int k = 0; k < 3; ++k) {
            m[k] = middle[static_cast<std::size_t>(e.side[3 * t + static_cast<std::size_t>(k)])];
            if (m[k] >= 0) {
                ++splits;
                at = k;
            }
        }
        if (red[t]) {
            finer.push_back({c[0], m[0], m[2]});
            finer.push_back({m[0], c[1], m[1]});
            finer.push_back({m[2], m[1], c[2]});
            finer.push_back({m[0], m[1], m[2]});
        } else if (splits == 1) {
            const int a = c[static_cast<std::size_t>(at)], b = c[static_cast<std::size_t>((at + 1) % 3)],
                      o = c[static_cast<std::size_t>((at + 2) % 3)];
            finer.push_back({a, m[at], o});
            finer.push_back({m[at], b, o});
        } else {
            finer.push_back(c);
        }
    }
    f.triangles.swap(finer);
}

// The level the options ask for on the field `f`, given the cells' Otsu level.
double chooseLevel(const Field &f, const CutOptions &o, double otsu) {
    switch (o.rule) {
    case LevelRule::Share: return levelForShare(f, o.lightShare);
    case LevelRule::Value: return o.threshold;
    case LevelRule::Otsu: break;
    }
    return otsu;
}

// Otsu's level of the cells that are not held, each weighted by its area,
// the levels first clamped to their 1st and 99th area percentiles: the few
// cells beside a held initiator (which take tens of times the levels of the
// bands) would otherwise stretch the histogram so far that all the bands fall
// into its first bins.
double otsuOfCells(const std::vector<double> &levels, const std::vector<double> &area,
                   const std::vector<char> &held) {
    std::vector<std::pair<double, double>> byLevel;
    double total = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (held[i]) continue;
        const double w = std::max(area[i], 1e-300);
        byLevel.push_back({levels[i], w});
        total += w;
    }
    if (byLevel.empty()) return 0;
    std::sort(byLevel.begin(), byLevel.end());
    double lo = byLevel.front().first, hi = byLevel.back().first, sum = 0;
    bool loSet = false;
    for (const auto &[x, w] : byLevel) {
        sum += w;
        if (!loSet && sum >= 0.01 * total) {
            lo = x;
            loSet = true;
        }
        if (sum >= 0.99 * total) {
            hi = x;
            break;
        }
    }
    std::vector<double> x, w;
    x.reserve(byLevel.size());
    w.reserve(byLevel.size());
    for (const auto &[level, weight] : byLevel) {
        x.push_back(std::clamp(level, lo, hi));
        w.push_back(weight);
    }
    return otsuThreshold(x, w);
}

// The nearest the cut comes to an end of an edge, as a share of the edge.
constexpr double kLeastCut = 0.05;
// A crossing nearer than this share of its edge to an end moves that end
// onto the line instead, so that the cut leaves no sliver beside the border
// (a sliver's corners, moved off the surface a little apart, turn it over).
constexpr double kSnap = 0.2;
// How far (degrees) a triangle around a moved end may turn: moves that would
// bend the surface more (across a crease, a sharp corner) are not made.
constexpr double kMostSnapTurn = 10;

// Moves the ends of crossed edges that lie within kSnap of the line onto
// it (their value becomes `level`), where that bends no triangle around them
// by more than kMostSnapTurn and the point is not on a hole's edge. Each
// point takes its nearest crossing; a crossing whose other end has moved
// already is left alone. Returns the number of points moved.
long snapToLine(Field &f, const EdgeTable &e, double level) {
    const std::size_t np = f.points.size();
    std::vector<double> best(np, kSnap);
    std::vector<int> toward(np, -1);
    std::vector<char> onHole(np, 0);
    for (std::size_t id = 0; id < e.ends.size(); ++id) {
        const int a = e.ends[id][0], b = e.ends[id][1];
        if (e.count[id] != 2) onHole[static_cast<std::size_t>(a)] = onHole[static_cast<std::size_t>(b)] = 1;
        const double va = f.value[static_cast<std::size_t>(a)], vb = f.value[static_cast<std::size_t>(b)];
        if ((va > level) == (vb > level)) continue;
        const double t = (va - level) / (va - vb);
        if (t < best[static_cast<std::size_t>(a)]) {
            best[static_cast<std::size_t>(a)] = t;
            toward[static_cast<std::size_t>(a)] = b;
        }
        if (1 - t < best[static_cast<std::size_t>(b)]) {
            best[static_cast<std::size_t>(b)] = 1 - t;
            toward[static_cast<std::size_t>(b)] = a;
        }
    }
    const Fans fans = fansOf(np, f.triangles);
    const std::vector<int> &fanStart = fans.start, &fan = fans.cells;
    const double leastCos = std::cos(kMostSnapTurn * M_PI / 180);
    long moved = 0;
    for (std::size_t v = 0; v < np; ++v) {
        const int b = toward[v];
        if (b < 0 || onHole[v] || f.value[static_cast<std::size_t>(b)] == level) continue;
        const double va = f.value[v], vb = f.value[static_cast<std::size_t>(b)];
        if ((va > level) == (vb > level)) continue;
        const double t = (va - level) / (va - vb);
        const Point &pa = f.points[v], &pb = f.points[static_cast<std::size_t>(b)];
        const Point to = along(pa, minus(pb, pa), t);
        bool bends = false;
        for (int i = fanStart[v]; i < fanStart[v + 1] && !bends; ++i) {
            Corners c = f.triangles[static_cast<std::size_t>(fan[static_cast<std::size_t>(i)])];
            if (c[0] == b || c[1] == b || c[2] == b) continue;  // shrinks in its own plane
            const Point &p0 = f.points[static_cast<std::size_t>(c[0])];
            const Point &p1 = f.points[static_cast<std::size_t>(c[1])];
            const Point &p2 = f.points[static_cast<std::size_t>(c[2])];
            const Point n0 = triangleNormal(p0, p1, p2);
            const Point n1 = triangleNormal(c[0] == static_cast<int>(v) ? to : p0,
                                            c[1] == static_cast<int>(v) ? to : p1,
                                            c[2] == static_cast<int>(v) ? to : p2);
            const double l0 = norm(n0), l1 = norm(n1);
            bends = !(dot(n0, n1) >= leastCos * l0 * l1 && l1 > 0.1 * l0);
        }
        if (bends) continue;
        f.points[v] = to;
        f.value[v] = level;
        ++moved;
    }
    return moved;
}

// The level above which `share` of the area lies once the ends near the line
// have moved onto it: moving them shifts the line a little where an end has
// more than one crossed edge, which on coarse cells is more than the 1% a
// share asked for may be off. Bisection around `start` (the level for the
// share before moving), each step on a copy of the field.
double levelForShareSnapped(const Field &f, const EdgeTable &e, double share, double start) {
    std::vector<double> area;
    auto above = [&](double level) {
        Field g = f;
        snapToLine(g, e, level);
        const double total = triangleAreas(g, area);
        return total > 0 ? shareOfArea(g, area, total, level) : 0;
    };
    double lo = start, hi = start;
    valueRange(f, lo, hi);
    if (!(hi > lo) || std::fabs(above(start) - share) <= 1e-3 * share) return start;
    return bisectLevel(lo, hi, share, 40, above);
}

}  // namespace

void cutPattern(const Surface &cells, const std::vector<double> &levels, const CutOptions &options,
                Painted &out, CutReport &report) {
    report = CutReport{};
    Clock::time_point t0 = Clock::now();
    const std::size_t nc = cells.triangles.size(), np = cells.points.size();
    report.trianglesIn = static_cast<long>(nc);

    // The field at the points.
    std::vector<double> area(nc);
    std::vector<char> held(nc, 0);
    double areaSum = 0, levelSum = 0, weightSum = 0;
    for (std::size_t i = 0; i < nc; ++i) {
        const Corners &c = cells.triangles[i];
        area[i] = triangleArea(cells.points[static_cast<std::size_t>(c[0])],
                               cells.points[static_cast<std::size_t>(c[1])],
                               cells.points[static_cast<std::size_t>(c[2])]);
        areaSum += area[i];
        held[i] = heldLevel(levels[i]);
        report.heldCells += held[i];
    }
    // Cells of no area still count, a little.
    const double least = nc > 0 ? 1e-9 * areaSum / static_cast<double>(nc) + 1e-300 : 1;
    std::vector<double> weights(nc, 0);
    for (std::size_t i = 0; i < nc; ++i) {
        if (held[i]) continue;
        const double w = area[i] + least;
        levelSum += w * levels[i];
        weightSum += w;
        weights[i] = w;
    }
    CornerAverages corner = cornerAverages(np, cells.triangles, levels, weights);
    Field f;
    f.points = cells.points;
    f.triangles = cells.triangles;
    f.value = std::move(corner.value);
    std::vector<char> known = std::move(corner.known);
    // Points whose cells are all held: the mean of their known neighbours,
    // spreading inward ring by ring.
    for (bool grew = true; grew;) {
        grew = false;
        std::vector<double> s(np, 0);
        std::vector<int> n(np, 0);
        for (const Corners &c : cells.triangles)
            for (int a : c)
                for (int b : c)
                    if (!known[static_cast<std::size_t>(a)] && known[static_cast<std::size_t>(b)]) {
                        s[static_cast<std::size_t>(a)] += f.value[static_cast<std::size_t>(b)];
                        ++n[static_cast<std::size_t>(a)];
                    }
        for (std::size_t v = 0; v < np; ++v)
            if (n[v] > 0) {
                f.value[v] = s[v] / n[v];
                known[v] = 1;
                grew = true;
            }
    }
    const double fallback = weightSum > 0 ? levelSum / weightSum : 0;
    for (std::size_t v = 0; v < np; ++v)
        if (!known[v]) f.value[v] = fallback;
    const double otsu = otsuOfCells(levels, area, held);
    report.fieldSeconds = since(t0);

    t0 = Clock::now();
    const int rounds = std::clamp(options.refine, 0, kMostRefine);
    for (int r = 0; r < rounds; ++r) refine(f, chooseLevel(f, options, otsu));
    report.trianglesRefined = static_cast<long>(f.triangles.size());
    report.refineSeconds = since(t0);

    t0 = Clock::now();
    double level = chooseLevel(f, options, otsu);
    const EdgeTable e = edgeTable(f.triangles);
    if (options.rule == LevelRule::Share) level = levelForShareSnapped(f, e, options.lightShare, level);
    report.threshold = level;
    report.snapped = snapToLine(f, e, level);
    std::vector<int> cut(e.ends.size(), -1);
    out.surface.points = f.points;
    out.surface.triangles.clear();
    out.light.clear();
    out.surface.triangles.reserve(f.triangles.size() * 5 / 4);
    out.light.reserve(f.triangles.size() * 5 / 4);
    auto crossing = [&](int id) {
        int &p = cut[static_cast<std::size_t>(id)];
        if (p >= 0) return p;
        const auto a = static_cast<std::size_t>(e.ends[static_cast<std::size_t>(id)][0]);
        const auto b = static_cast<std::size_t>(e.ends[static_cast<std::size_t>(id)][1]);
        // An end moved onto the line is the crossing itself.
        if (f.value[a] == level) return p = static_cast<int>(a);
        if (f.value[b] == level) return p = static_cast<int>(b);
        const double s = std::clamp((f.value[a] - level) / (f.value[a] - f.value[b]), kLeastCut,
                                    1 - kLeastCut);
        const Point &pa = f.points[a], &pb = f.points[b];
        p = static_cast<int>(out.surface.points.size());
        out.surface.points.push_back(along(pa, minus(pb, pa), s));
        return p;
    };
    auto emit = [&](int a, int b, int c, bool light) {
        if (a == b || b == c || c == a) return;  // a corner of the cut on a moved end
        out.surface.triangles.push_back({a, b, c});
        out.light.push_back(light ? 1 : 0);
    };
    for (std::size_t t = 0; t < f.triangles.size(); ++t) {
        const Corners &c = f.triangles[t];
        bool up[3];
        for (int k = 0; k < 3; ++k) up[k] = f.value[static_cast<std::size_t>(c[static_cast<std::size_t>(k)])] > level;
        if (up[0] == up[1] && up[1] == up[2]) {
            emit(c[0], c[1], c[2], up[0]);
            continue;
        }
        // The corner alone on its side, and the two edges the line crosses.
        const int i = up[1] == up[2] ? 0 : up[0] == up[2] ? 1 : 2;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const int p = crossing(e.side[3 * t + static_cast<std::size_t>(i)]);  // on edge i-j
        const int q = crossing(e.side[3 * t + static_cast<std::size_t>(k)]);  // on edge k-i
        const int ci = c[static_cast<std::size_t>(i)], cj = c[static_cast<std::size_t>(j)],
                  ck = c[static_cast<std::size_t>(k)];
        const auto &P = out.surface.points;
        report.border += distance(P[static_cast<std::size_t>(p)], P[static_cast<std::size_t>(q)]);
        emit(ci, p, q, up[i]);
        // The quad p j k q, cut along its shorter diagonal.
        if (distance(P[static_cast<std::size_t>(p)], P[static_cast<std::size_t>(ck)]) <=
            distance(P[static_cast<std::size_t>(cj)], P[static_cast<std::size_t>(q)])) {
            emit(p, cj, ck, up[j]);
            emit(p, ck, q, up[j]);
        } else {
            emit(p, cj, q, up[j]);
            emit(cj, ck, q, up[j]);
        }
    }
    report.trianglesOut = static_cast<long>(out.surface.triangles.size());
    double lightArea = 0;
    for (std::size_t t = 0; t < out.surface.triangles.size(); ++t) {
        const Corners &c = out.surface.triangles[t];
        const double a = triangleArea(out.surface.points[static_cast<std::size_t>(c[0])],
                                      out.surface.points[static_cast<std::size_t>(c[1])],
                                      out.surface.points[static_cast<std::size_t>(c[2])]);
        report.area += a;
        if (out.light[t]) lightArea += a;
    }
    report.lightShare = report.area > 0 ? lightArea / report.area : 0;

    // The staircase: the cell edges between a light and a dark cell (held
    // cells left out), as the cells alone would draw the border.
    const EdgeTable ce = edgeTable(cells.triangles);
    for (std::size_t id = 0; id < ce.ends.size(); ++id) {
        if (ce.count[id] != 2) continue;
        const auto a = static_cast<std::size_t>(ce.cells[id][0]), b = static_cast<std::size_t>(ce.cells[id][1]);
        if (held[a] || held[b] || (levels[a] > level) == (levels[b] > level)) continue;
        report.staircase += distance(cells.points[static_cast<std::size_t>(ce.ends[id][0])],
                                     cells.points[static_cast<std::size_t>(ce.ends[id][1])]);
    }
    countRegions(out, report.lightRegions, report.darkRegions);
    report.cutSeconds = since(t0);
}

void countRegions(const Painted &p, long &light, long &dark) {
    const EdgeTable e = edgeTable(p.surface.triangles);
    std::vector<int> parent(p.surface.triangles.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t id = 0; id < e.ends.size(); ++id) {
        if (e.count[id] != 2) continue;
        const int a = e.cells[id][0], b = e.cells[id][1];
        if (p.light[static_cast<std::size_t>(a)] != p.light[static_cast<std::size_t>(b)]) continue;
        joinComponents(parent, a, b);
    }
    light = dark = 0;
    for (std::size_t t = 0; t < parent.size(); ++t)
        if (componentRoot(parent, static_cast<int>(t)) == static_cast<int>(t))
            ++(p.light[t] ? light : dark);
}
