/*
 * Measures how wide the light and dark bands of the activator pattern are on the stored mesh, and
 * builds subdivided spheres as surfaces. The measure splits the cells into light and dark at a
 * threshold taken from an area-weighted histogram, adds up the cell edges between the two classes,
 * and turns area over border length into a width. Because borders follow cell edges, their length
 * is corrected by a factor that depends on how uneven the edges are. Patterns that fail the checks
 * on separation, contrast, border or coarseness get a reason instead of a width. The measure reads
 * the global mesh and levels, which must be in place before it is called.
 */
#include "bands/bands.h"
#include "bridge/held.h"

#include "surface/vec3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "mesh/store.h"
#include "rd/rd.h"

// From painted straight bands at 48 directions and three offsets each on flat
// lattices of unit edges, regular and with every point moved at random (see
// the bands tests): the border along the cell edges is 1.267 times the
// straight one on the regular lattice, 1.280 at an edge spread of 0.12 and
// 1.319 at 0.23, which k0 + k2 spread^2 follows within 0.1%. Past a spread
// of 0.3 the figure is not calibrated; it is held there.
const double kStaircase0 = 1.267;
const double kStaircase2 = 0.97;
const double kStaircaseSpread = 0.3;
// Separation is the share of the variance that lies between the two classes. Two pure levels give
// 1, while a single bell-shaped population cut at its mean gives only about 0.64 and so falls
// below this.
const double kMinSeparation = 0.7;
// For positive levels, 0.3 means that the light mean is about 1.86 times the dark one.
const double kMinContrast = 0.3;
const double kMinSquares = 8;
const double kUnevenSpread = 0.3;

namespace {

constexpr int kBins = 256;

// Vertex v of the store, in double.
Vec3 at(int v) { return {vertices[v][0], vertices[v][1], vertices[v][2]}; }

double distance(int a, int b) { return ::distance(at(a), at(b)); }

double cellArea(int i) {
    const int *c = faces[i];
    return twiceArea(at(c[0]), at(c[1]), at(c[2])) / 2;
}

// Length of the edge cells i and j share; 0 when they do not share two corners
// (a neighbour table from a file may say otherwise).
double sharedEdge(int i, int j) {
    // Room for three, since two cells may have the same three corners. The break below keeps a
    // corner that j repeats from being stored twice.
    int shared[3], n = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (faces[i][a] == faces[j][b]) {
                shared[n++] = faces[i][a];
                break;
            }
    return n == 2 ? distance(shared[0], shared[1]) : 0;
}

// Cells left out of the measure: the held initiators.
}  // namespace

// The spread is the standard deviation of the edge lengths over their mean. A spread of 0.12 gives
// 1.267 + 0.97 * 0.0144 = 1.281, and from 0.3 upwards the factor stays at about 1.354.
double staircaseFactor(double edgeSpread) {
    const double s = std::clamp(edgeSpread, 0.0, kStaircaseSpread);
    return kStaircase0 + kStaircase2 * s * s;
}

double otsuThreshold(const std::vector<double> &levels, const std::vector<double> &weights) {
    const std::size_t n = std::min(levels.size(), weights.size());
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        lo = std::min(lo, levels[i]);
        hi = std::max(hi, levels[i]);
    }
    if (n == 0) return 0;
    // With a single level there is nothing to split; returning it puts every cell on the dark
    // side, since the light test is strict.
    if (!(hi > lo)) return lo;
    auto binOf = [&](double x) {
        // The highest level would land in bin 256, one past the end, so it is moved into the last
        // bin.
        return std::min(kBins - 1, static_cast<int>((x - lo) / (hi - lo) * kBins));
    };

    // The split of the weighted histogram that maximises the between-class
    // variance w0 w1 (m1 - m0)^2.
    std::array<double, kBins> w{}, wx{};
    for (std::size_t i = 0; i < n; ++i) {
        const int b = binOf(levels[i]);
        w[static_cast<std::size_t>(b)] += weights[i];
        wx[static_cast<std::size_t>(b)] += weights[i] * levels[i];
    }
    double total = 0, totalX = 0;
    for (int b = 0; b < kBins; ++b) {
        total += w[static_cast<std::size_t>(b)];
        totalX += wx[static_cast<std::size_t>(b)];
    }
    int best = 0;
    double bestBetween = -1, w0 = 0, x0 = 0;
    // Stops one bin short of the end, so the last bin, which holds the highest level, is always on
    // the light side.
    for (int t = 0; t + 1 < kBins; ++t) {
        w0 += w[static_cast<std::size_t>(t)];
        x0 += wx[static_cast<std::size_t>(t)];
        const double w1 = total - w0;
        if (w0 <= 0 || w1 <= 0) continue;
        const double d = (totalX - x0) / w1 - x0 / w0;
        const double between = w0 * w1 * d * d;
        // On a tie the lowest split wins. With levels 0 and 1 of equal weight every split scores
        // the same, so best stays 0, and the step below still puts the threshold at 0.5, midway
        // between the levels.
        if (between > bestBetween) {
            bestBetween = between;
            best = t;
        }
    }
    // The threshold lies between the highest dark level and the lowest light
    // one, so "level > threshold" is exactly the histogram's split.
    double darkTop = -INFINITY, lightBottom = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        // The same binning is used again, rather than a bin edge turned back into a level, so
        // rounding cannot move a level across the split. The lowest level is in bin 0 and the
        // highest in bin 255, so neither side is empty.
        if (binOf(levels[i]) <= best)
            darkTop = std::max(darkTop, levels[i]);
        else
            lightBottom = std::min(lightBottom, levels[i]);
    }
    return darkTop + (lightBottom - darkTop) / 2;
}

BandFigures measureBands() {
    BandFigures f;
    const std::vector<char> held = heldCells();
    double lo = INFINITY, hi = -INFINITY, sides = 0, squares = 0;
    std::vector<double> area(static_cast<std::size_t>(std::max(nfaces, 0)), 0);
    for (int i = 0; i < nfaces; ++i) {
        if (held[static_cast<std::size_t>(i)]) continue;
        const double x = activator[i];
        if (!std::isfinite(x)) {
            f.why = "a level is not finite";
            return f;
        }
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        const double a = cellArea(i);
        area[static_cast<std::size_t>(i)] = a;
        f.area += a;
        const int *c = faces[i];
        for (int k = 0; k < 3; ++k) {
            const double e = distance(c[k], c[(k + 1) % 3]);
            // An edge between two measured cells is added once from each, so the mean runs over
            // cell sides, matching the divisor of three per cell.
            sides += e;
            squares += e * e;
        }
        ++f.measured;
    }
    if (f.measured == 0) {
        f.why = "no cell to measure";
        return f;
    }
    const double n = 3.0 * static_cast<double>(f.measured);
    f.meanEdge = sides / n;
    if (f.meanEdge > 0)
        f.edgeSpread = std::sqrt(std::max(0.0, squares / n - f.meanEdge * f.meanEdge)) / f.meanEdge;
    f.staircase = staircaseFactor(f.edgeSpread);
    if (!(hi > lo)) {
        f.why = "every cell has the same level";
        f.threshold = lo;
        return f;
    }
    // Cells of no area still count, with a tiny weight, so that a mesh of
    // slivers cannot empty the histogram.
    auto weight = [&](int i) { return std::max(area[static_cast<std::size_t>(i)], 1e-300); };
    std::vector<double> levels, weights;
    levels.reserve(static_cast<std::size_t>(f.measured));
    weights.reserve(static_cast<std::size_t>(f.measured));
    for (int i = 0; i < nfaces; ++i) {
        if (held[static_cast<std::size_t>(i)]) continue;
        levels.push_back(activator[i]);
        weights.push_back(weight(i));
    }
    f.threshold = otsuThreshold(levels, weights);

    // Exact class figures from the cells.
    double wd = 0, wl = 0, sd = 0, sl = 0;
    for (int i = 0; i < nfaces; ++i) {
        if (held[static_cast<std::size_t>(i)]) continue;
        const double x = activator[i];
        if (x > f.threshold) {
            wl += weight(i);
            sl += weight(i) * x;
        } else {
            wd += weight(i);
            sd += weight(i) * x;
        }
    }
    // The threshold lies between two levels that occur and every weight is above zero, so neither
    // class sum is zero here.
    const double mean = (sd + sl) / (wd + wl), md = sd / wd, ml = sl / wl;
    double variance = 0;
    for (int i = 0; i < nfaces; ++i) {
        if (held[static_cast<std::size_t>(i)]) continue;
        const double d = activator[i] - mean;
        variance += weight(i) * d * d;
    }
    variance /= wd + wl;
    const double pd = wd / (wd + wl), pl = wl / (wd + wl);
    f.lightShare = pl;
    f.separation = variance > 0 ? std::min(1.0, pd * pl * (ml - md) * (ml - md) / variance) : 0;
    // Means of 3 and 1 give 2 / 4 = 0.5. The light mean is above the dark one, so they cannot both
    // be zero.
    f.contrast = (ml - md) / (std::fabs(ml) + std::fabs(md));

    for (int i = 0; i < nfaces; ++i) {
        if (held[static_cast<std::size_t>(i)]) continue;
        const bool light = activator[i] > f.threshold;
        for (int k = 0; k < 3; ++k) {
            const int j = neighbours[i][k];
            if (j <= i || j >= nfaces || held[static_cast<std::size_t>(j)]) continue;
            if (light != (activator[j] > f.threshold)) f.border += sharedEdge(i, j);
        }
    }

    char why[160];
    // The checks run in order and the first that fails gives the reason; the figures gathered so
    // far, such as the light share, stay in f for the report.
    if (f.separation < kMinSeparation) {
        std::snprintf(why, sizeof why,
                      "the levels do not part into two populations (separation %.2f, below %.2f)",
                      f.separation, kMinSeparation);
        f.why = why;
        return f;
    }
    if (f.contrast < kMinContrast) {
        std::snprintf(why, sizeof why,
                      "the levels are nearly even (contrast %.3f, below %.3f)", f.contrast,
                      kMinContrast);
        f.why = why;
        return f;
    }
    if (!(f.border > 0)) {
        f.why = "no edge parts a light cell from a dark one";
        return f;
    }
    // A closed 12 by 12 patch with stripes 3 wide has 48 of straight border, which measures about
    // 60.8 along regular cell edges; 144 * 1.267 / 60.8 gives back 3. It holds 16 squares of that
    // width and passes, while stripes 6 wide would leave 4 and be refused.
    const double width = f.area * f.staircase / f.border;
    if (f.area < kMinSquares * width * width) {
        std::snprintf(why, sizeof why,
                      "the light and dark parts are too coarse for bands (the area holds %.1f "
                      "squares of their width, fewer than %.0f)",
                      f.area / (width * width), kMinSquares);
        f.why = why;
        return f;
    }
    f.bands = true;
    f.width = width;
    f.cells = f.meanEdge > 0 ? f.width / f.meanEdge : 0;
    return f;
}

std::string bandLine(const BandFigures &f) {
    char line[160];
    if (f.bands)
        std::snprintf(line, sizeof line, "Band width: %.4g (%.2f cells); light share %.3f\n",
                      f.width, f.cells, f.lightShare);
    else
        std::snprintf(line, sizeof line, "Band width: none (no bands); light share %.3f\n",
                      f.lightShare);
    return line;
}

// Starts from the 12 points and 20 triangles of an icosahedron and splits each triangle into four
// per level, so n levels give 20 * 4^n triangles and 10 * 4^n + 2 points: 320 and 162 for n = 2.
// Zero or a negative count returns the icosahedron itself.
Surface icosphere(int subdivisions) {
    Surface s;
    const double t = (1 + std::sqrt(5.0)) / 2;
    const double base[12][3] = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t},  {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    auto push = [&](double x, double y, double z) {
        const double n = std::sqrt(x * x + y * y + z * z);
        s.points.push_back({x / n, y / n, z / n});
        return static_cast<int>(s.points.size() - 1);
    };
    for (const auto &p : base) push(p[0], p[1], p[2]);
    s.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < subdivisions; ++level) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            // Sorting the ends gives both triangles at an edge the same key, so they share one
            // midpoint; separate copies would leave the surface open along that edge.
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            const auto found = middle.find(key);
            if (found != middle.end()) return found->second;
            const auto &p = s.points[static_cast<std::size_t>(a)];
            const auto &q = s.points[static_cast<std::size_t>(b)];
            // The sum is not halved because push scales it to unit length anyway. It is worked out
            // before the points grow, so p and q are not read after the vector may have moved.
            const int m = push(p[0] + q[0], p[1] + q[1], p[2] + q[2]);
            middle.emplace(key, m);
            return m;
        };
        std::vector<std::array<int, 3>> finer;
        finer.reserve(s.triangles.size() * 4);
        for (const auto &c : s.triangles) {
            const int ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), ca = mid(c[2], c[0]);
            // Each of the four lists its corners in the same turning sense as the parent, so the
            // orientation carries through all levels.
            finer.push_back({c[0], ab, ca});
            finer.push_back({c[1], bc, ab});
            finer.push_back({c[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        s.triangles.swap(finer);
    }
    return s;
}
