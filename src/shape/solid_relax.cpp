// Untangling a moved sheet where moving along the normals folds it: local
// smoothing on the sheet, carried back to the offset surface.
#include <algorithm>
#include <cmath>

#include "shape/solid_parts.h"

namespace solidparts {
namespace {

Vec3 normalOf(const std::vector<Vec3> &p, const std::array<int, 3> &c) {
    return triangleNormal(p[c[0]], p[c[1]], p[c[2]]);
}

double angleBetween(const Vec3 &a, const Vec3 &b) {
    const double la = norm(a), lb = norm(b);
    if (!(la > 0 && lb > 0)) return M_PI;
    return std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0));
}

// How much more sharply the moved sheet may turn between two neighbours than
// the surface does there before it counts as folded back.
constexpr double kFoldTurn = M_PI / 3;
// Rounds of marking and smoothing, smoothing steps per round, rounds without
// fewer tangled triangles before giving up, and the share of the sheet turned
// over at the start beyond which the fold is not local (the value is beyond
// the object's size there) and nothing is tried.
constexpr int kRounds = 30, kSteps = 8, kStale = 2;
// Carrying back costs a search of the surface: at most this many times the
// sheet's points per untangling, so that a value far beyond what the object
// takes fails quickly (the search for the largest value tries many).
constexpr long kCarryBudget = 25;
// Tries at carrying a point back (each a search for the nearest place), and
// the share of the loose points still moving after them beyond which the
// value cannot be reached there.
constexpr int kCarryTries = 6;
constexpr double kMostStuck = 0.1;
// How far from the value a moved point's distance may be before
// settleDistances carries it back.
constexpr double kSettled = 0.005;
// The most rings of neighbours the first loose region reaches.
constexpr int kMostRings = 40;
constexpr double kMostTurned = 0.5;

}  // namespace

bool carryToDistance(const Nearest &near, double value, double sign, Vec3 &x) {
    for (int k = 0; k < kCarryTries; ++k) {
        Vec3 c, n;
        near.closest(x, c, n);
        Vec3 d = minus(x, c);
        const double len = norm(d);
        if (!(len > 1e-12 * value) || sign * dot(d, n) < -1e-9 * len)
            d = scale(n, sign);
        else
            d = divide(d, len);
        const Vec3 y = along(c, d, value);
        const double step = norm(minus(y, x));
        x = y;
        if (step < 1e-9 * value) return true;
    }
    return false;
}

long settleDistances(const Surface &s, const std::vector<std::uint8_t> &sheet, double value,
                     double sign, const Nearest &near, std::vector<Vec3> &moved) {
    std::vector<std::uint8_t> seen(s.points.size(), 0);
    long settled = 0;
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        if (!sheet[i]) continue;
        for (int v : s.triangles[i]) {
            if (seen[v]) continue;
            seen[v] = 1;
            if (std::fabs(near.distance(moved[v]) - value) <= kSettled * value) continue;
            Vec3 x = moved[v];
            if (carryToDistance(near, value, sign, x)) {
                moved[v] = x;
                ++settled;
            }
        }
    }
    return settled;
}

long untangle(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &sheet,
              double value, double sign, const std::function<const Nearest &()> &nearest,
              const std::vector<int> &seeds, std::vector<Vec3> &moved) {
    const int nt = static_cast<int>(s.triangles.size()), np = static_cast<int>(s.points.size());
    long sheetTriangles = 0;
    for (int i = 0; i < nt; ++i) sheetTriangles += sheet[i] != 0;

    std::vector<int> tangled;
    bool firstLook = true;  // the seeds count as tangled only at the start
    long turned = 0;  // of the tangled, those turned over against their place
    auto findTangled = [&]() {
        tangled.clear();
        turned = 0;
        std::vector<std::uint8_t> mark(nt, 0);
        for (int i = 0; i < nt; ++i) {
            if (!sheet[i]) continue;
            const Vec3 nb = normalOf(s.points, s.triangles[i]), nq = normalOf(moved, s.triangles[i]);
            if (!(dot(nb, nq) > 0)) {
                mark[i] = 1;
                ++turned;
            }
            for (int k = 0; k < 3; ++k) {
                const int o = t.across[3 * i + k];
                if (o <= i || !sheet[o]) continue;
                const double turnMoved = angleBetween(nq, normalOf(moved, s.triangles[o]));
                const double turnBase = angleBetween(nb, normalOf(s.points, s.triangles[o]));
                if (turnMoved > turnBase + kFoldTurn) mark[i] = mark[o] = 1;
            }
        }
        if (firstLook)
            for (int i : seeds)
                if (sheet[i]) mark[i] = 1;
        firstLook = false;
        for (int i = 0; i < nt; ++i)
            if (mark[i]) tangled.push_back(i);
    };
    findTangled();
    if (tangled.empty() || static_cast<double>(turned) > kMostTurned * sheetTriangles) return 0;

    long sheetPoints = 0;
    {
        std::vector<std::uint8_t> on(np, 0);
        for (int i = 0; i < nt; ++i)
            if (sheet[i])
                for (int v : s.triangles[i]) sheetPoints += on[v] == 0, on[v] = 1;
    }
    const Nearest &near = nearest();
    // The value's distance from the surface, on the side `sign` says:
    // repeated, since the nearest place can change once the point moves.
    long carried = 0, stuck = 0;  // carried back, and of those still moving after the last try
    auto carryBack = [&](Vec3 x) {
        ++carried;
        if (!carryToDistance(near, value, sign, x)) ++stuck;
        return x;
    };

    // The sheet's neighbours of a point; for a point on the sheet's edge,
    // its neighbours along that edge, so that it slides along the edge and
    // the wall keeps standing on it.
    auto neighbours = [&](int v, std::vector<int> &out) {
        out.clear();
        std::vector<int> along;
        for (int f = t.fans.start[v]; f < t.fans.start[v + 1]; ++f) {
            const int i = t.fans.cells[f];
            if (!sheet[i]) continue;
            const auto &c = s.triangles[i];
            for (int k = 0; k < 3; ++k) {
                const int a = c[k], b = c[(k + 1) % 3];
                if (a != v && b != v) continue;
                const int other = a == v ? b : a;
                out.push_back(other);
                const int o = t.across[3 * i + k];
                if (o < 0 || !sheet[o]) along.push_back(other);
            }
        }
        if (!along.empty()) out.swap(along);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    };

    // The fold reaches about the value's distance from where it shows, so
    // the first loose region reaches that many mean edges around it.
    double edgeSum = 0;
    long edgeCount = 0;
    for (int i = 0; i < nt; ++i)
        if (sheet[i])
            for (int k = 0; k < 3; ++k, ++edgeCount)
                edgeSum += norm(minus(s.points[s.triangles[i][(k + 1) % 3]], s.points[s.triangles[i][k]]));
    const int firstRings =
        std::clamp(static_cast<int>(std::ceil(value / (edgeSum / static_cast<double>(edgeCount)))) + 1, 1,
                   kMostRings);

    std::vector<std::uint8_t> onEdge(np, 0);
    for (int i = 0; i < nt; ++i)
        if (sheet[i])
            for (int k = 0; k < 3; ++k) {
                const int o = t.across[3 * i + k];
                if (o < 0 || !sheet[o]) onEdge[s.triangles[i][k]] = onEdge[s.triangles[i][(k + 1) % 3]] = 1;
            }
    std::vector<std::uint8_t> loose(np, 0);
    std::vector<int> looseList;
    auto loosen = [&](int v) {
        if (!loose[v]) {
            loose[v] = 1;
            looseList.push_back(v);
        }
    };
    std::vector<int> around, nbStart, nbList;
    std::size_t best = tangled.size();
    std::vector<Vec3> bestMoved;  // the loose points when fewest were tangled
    int stale = 0;
    for (int round = 0; round < kRounds && !tangled.empty() && carried < kCarryBudget * sheetPoints;
         ++round) {
        for (int i : tangled)
            for (int v : s.triangles[i]) loosen(v);
        for (int ring = 0; ring < (round == 0 ? firstRings : 1); ++ring) {
            const std::size_t before = looseList.size();
            for (std::size_t j = 0; j < before; ++j) {
                neighbours(looseList[j], around);
                for (int u : around) loosen(u);
            }
        }
        nbStart.assign(1, 0);
        nbList.clear();
        for (int v : looseList) {
            neighbours(v, around);
            nbList.insert(nbList.end(), around.begin(), around.end());
            nbStart.push_back(static_cast<int>(nbList.size()));
        }
        // Each step puts every loose point at the mean of its neighbours
        // (in place, so that the evening runs through the region quickly)
        // and carries it back to the value's distance.
        for (int step = 0; step < kSteps && stuck <= kMostStuck * looseList.size(); ++step)
            for (std::size_t j = 0; j < looseList.size(); ++j) {
                const int v = looseList[j], from = nbStart[j], to = nbStart[j + 1];
                if (from == to) continue;
                // On the sheet's edge, the mean of the neighbours' moves (so
                // the edge keeps its shape, a wall's foot and top alike);
                // inside, the mean of their places.
                const bool edge = onEdge[v] != 0;
                Vec3 mean = edge ? s.points[v] : Vec3{0, 0, 0};
                for (int e = from; e < to; ++e) {
                    const int u = nbList[e];
                    for (int a = 0; a < 3; ++a)
                        mean[a] += (moved[u][a] - (edge ? s.points[u][a] : 0)) / (to - from);
                }
                moved[v] = carryBack(mean);
            }
        // Points that find no place at the value's distance: the value is
        // beyond the object's size or curvature there, nothing to untangle.
        if (stuck > kMostStuck * looseList.size()) break;
        findTangled();
        if (tangled.size() < best) {
            best = tangled.size();
            stale = 0;
            bestMoved.clear();
            for (int v : looseList) bestMoved.push_back(moved[v]);
        } else if (++stale >= kStale) {
            break;
        }
    }
    // Where the last rounds made it worse, back to the best seen.
    if (!bestMoved.empty() && tangled.size() > best)
        for (std::size_t j = 0; j < bestMoved.size(); ++j) moved[looseList[j]] = bestMoved[j];
    return static_cast<long>(looseList.size());
}

}  // namespace solidparts
