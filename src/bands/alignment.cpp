// How well a grown pattern follows a direction: the share of its slope across
// the direction asked, and the band width measured across it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bands/bands.h"
#include "bridge/held.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "surface/geometry.h"
#include "surface/vec3.h"

namespace {

using V = Vec3;

V at(int v) { return {vertices[v][0], vertices[v][1], vertices[v][2]}; }

}  // namespace

// Works in two passes over the cells: the first weighs the slope of the levels against dir, the
// second measures how much light and dark border runs along it. Both vectors need one entry per
// cell, and the tolerance test takes dir as unit vectors. A return before the end leaves its
// reason in why, while measured and bands tell how far the measure got.
AlignmentFigures measureAlignment(const std::vector<std::array<double, 3>> &dir,
                                  const std::vector<double> &strength) {
    AlignmentFigures f;
    const auto n = static_cast<std::size_t>(std::max(nfaces, 0));
    if (dir.size() != n || strength.size() != n) {
        f.why = "the direction field does not match the mesh";
        return f;
    }
    const std::vector<char> held = heldCells();

    // Twice the area and the unit normal of every cell.
    std::vector<double> twice(n, 0);
    std::vector<V> normal(n, V{0, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        const int *c = faces[i];
        const V a = triangleNormal(at(c[0]), at(c[1]), at(c[2]));
        twice[i] = norm(a);
        // A cell of no area keeps a zero normal here and is passed over in the slope pass, which
        // divides by twice the area.
        if (twice[i] > 0) normal[i] = divide(a, twice[i]);
    }
    // The levels at the corners: the area-weighted mean of the cells around.
    std::vector<std::array<int, 3>> corners(n);
    std::vector<double> levels(n), weights(n);
    for (std::size_t i = 0; i < n; ++i) {
        corners[i] = {faces[i][0], faces[i][1], faces[i][2]};
        levels[i] = activator[i];
        // Held cells and cells with a non-finite level enter with weight 0. The others count by
        // size, and twice the area serves as well as the area because a mean depends only on the
        // ratios of its weights.
        weights[i] = held[i] || !std::isfinite(activator[i]) ? 0 : twice[i];
    }
    const CornerAverages corner =
        cornerAverages(static_cast<std::size_t>(std::max(nvertices, 0)), corners, levels, weights);

    const double tolerance = std::sin(kAlignedDegrees * M_PI / 180);
    double total = 0, aligned = 0, directedArea = 0, area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (held[i] || !(twice[i] > 0)) continue;
        area += twice[i] / 2;
        const double s = std::clamp(strength[i], 0.0, 1.0);
        directedArea += s * twice[i] / 2;
        if (!(s > 0)) continue;
        const int *c = faces[i];
        bool known = true;
        double level[3];
        for (int k = 0; k < 3; ++k) {
            const auto v = static_cast<std::size_t>(c[k]);
            known = known && corner.known[v];
            level[k] = known ? corner.value[v] : 0;
        }
        if (!known) continue;
        // The gradient of the levels, linear over the cell: each corner's level
        // times the opposite edge turned a right angle in the cell's plane.
        const V g = gradientTimesTwiceArea(normal[i], at(c[0]), at(c[1]), at(c[2]), level);
        const double size = norm(g) / twice[i];
        if (!(size > 0) || !std::isfinite(size)) continue;
        // The slope runs across the stripes when it is nearly square to the
        // direction they should run in.
        const double along = std::fabs(dot(g, dir[i])) / twice[i];
        // A cell counts by slope times area times strength, so the flat insides of bands weigh
        // little and the steep flanks decide the share.
        const double w = size * twice[i] / 2 * s;
        total += w;
        // For a unit direction, along / size is the sine of the angle by which the slope misses
        // being square to it. A slope of (3, 4) against the direction (1, 0) gives 3 / 5, about 37
        // degrees off.
        if (along <= tolerance * size) aligned += w;
    }
    if (area > 0) f.directedShare = directedArea / area;
    if (!(total > 0)) {
        f.why = "no cell has both a direction and a slope of its level";
        return f;
    }
    // Set before the bands are sought, so the alignment still stands when no width can be given.
    f.measured = true;
    f.alignment = aligned / total;

    const BandFigures b = measureBands();
    if (!b.bands) {
        f.why = b.why;
        return f;
    }
    double projected = 0, weightedArea = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (held[i]) continue;
        weightedArea += std::clamp(strength[i], 0.0, 1.0) * twice[i] / 2;
        const bool light = activator[i] > b.threshold;
        for (int k = 0; k < 3; ++k) {
            const int j = neighbours[i][k];
            // Taking only j above i keeps a pair from being counted from both of its cells, and it
            // drops negative neighbour indices too.
            if (j <= static_cast<int>(i) || j >= nfaces || held[static_cast<std::size_t>(j)]) continue;
            if (light == (activator[j] > b.threshold)) continue;
            // The shared side: the two corners of i that j also has.
            int shared[3], m = 0;
            for (int a = 0; a < 3; ++a)
                if (faces[i][a] == faces[j][0] || faces[i][a] == faces[j][1] ||
                    faces[i][a] == faces[j][2])
                    shared[m++] = faces[i][a];
            if (m != 2) continue;
            const V e = minus(at(shared[1]), at(shared[0]));
            const auto js = static_cast<std::size_t>(j);
            // Only the part of the side that runs along the direction counts, averaged over the
            // two cells. A staircase border that never doubles back thus adds up to its straight
            // length, so no staircase factor is applied here.
            projected += (std::clamp(strength[i], 0.0, 1.0) * std::fabs(dot(e, dir[i])) +
                          std::clamp(strength[js], 0.0, 1.0) * std::fabs(dot(e, dir[js]))) /
                         2;
        }
    }
    if (!(projected > 0)) {
        f.why = "no border between light and dark runs along the direction";
        return f;
    }
    f.bands = true;
    // Area over border length is the width of stripes that follow the direction: a closed 12 by 12
    // patch with stripes 3 wide has four borders of 12, and 144 / 48 = 3. Strength weighs both
    // sums, so a uniform strength cancels out.
    f.width = weightedArea / projected;
    f.cells = b.meanEdge > 0 ? f.width / b.meanEdge : 0;
    return f;
}

std::string alignmentLine(const std::string &dir, const AlignmentFigures &f) {
    char line[512];
    if (!f.measured)
        std::snprintf(line, sizeof line, "Alignment with %s: not measured (%s)\n", dir.c_str(),
                      f.why.c_str());
    else if (!f.bands)
        std::snprintf(line, sizeof line,
                      "Alignment with %s: %.2f of the slope within %.0f degrees; width across: "
                      "none (no bands)\n",
                      dir.c_str(), f.alignment, kAlignedDegrees);
    else
        std::snprintf(line, sizeof line,
                      "Alignment with %s: %.2f of the slope within %.0f degrees; width across "
                      "%.4g (%.2f cells)\n",
                      dir.c_str(), f.alignment, kAlignedDegrees, f.width, f.cells);
    return line;
}
