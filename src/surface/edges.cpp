/*
 * Builds the adjacency of a triangle list from corner indices alone, mostly by sorting or counting
 * so that related entries end up next to each other. Sides are keyed by their unordered edge and
 * sorted, which turns each edge into one run; fans come from a counting sort over the points.
 * Components are trees in a `parent` array, where joining and look-up both go through
 * `componentRoot`.
 */
#include "surface/edges.h"

#include <algorithm>
#include <numeric>

std::vector<Side> sortedSides(const std::vector<std::array<int, 3>> &triangles) {
    std::vector<Side> sides;
    sides.reserve(3 * triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto &c = triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int a = c[static_cast<std::size_t>(k)], b = c[static_cast<std::size_t>((k + 1) % 3)];
            // Triangle (5, 5, 7) shows the three tests: side 0 is dropped here, side 1 gives edge
            // 5-7, and side 2 is the same pair again and is dropped by the last test.
            if (a == b) continue;
            if (k == 1 && c[2] == c[0]) continue;                  // the same pair as side 0
            if (k == 2 && (c[2] == c[1] || c[1] == c[0])) continue;  // as side 0 or 1
            sides.push_back({edgeKey(a, b), static_cast<int>(t)});
        }
    }
    std::sort(sides.begin(), sides.end());
    return sides;
}

EdgeTable edgeTable(const std::vector<std::array<int, 3>> &triangles) {
    EdgeTable e;
    const std::size_t n = triangles.size();
    // Every side keyed by its edge and named 3 t + k, sorted: the sides of an
    // edge lie together, in order of triangle and side.
    std::vector<std::pair<std::uint64_t, int>> half(3 * n);
    for (std::size_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k)
            half[3 * t + static_cast<std::size_t>(k)] = {
                edgeKey(triangles[t][static_cast<std::size_t>(k)], triangles[t][static_cast<std::size_t>((k + 1) % 3)]),
                static_cast<int>(3 * t) + k};
    std::sort(half.begin(), half.end());
    e.side.assign(3 * n, -1);
    for (std::size_t i = 0; i < half.size(); ++i) {
        if (i == 0 || half[i].first != half[i - 1].first) {
            e.ends.push_back({edgeLow(half[i].first), edgeHigh(half[i].first)});
            e.cells.push_back({-1, -1});
            e.count.push_back(0);
        }
        // Equal keys are adjacent after the sort, so the current edge is the last one appended.
        const auto id = e.ends.size() - 1;
        e.side[static_cast<std::size_t>(half[i].second)] = static_cast<int>(id);
        int &c = e.count[id];
        // Dividing the name 3 t + k by 3 gives back t. For (0, 1, 2) and (2, 1, 3), edge 1-2 holds
        // names 1 and 3, so its cells are 0 and 1. A third side still raises the count but is not
        // stored, which is how `across` can tell such an edge.
        if (c < 2) e.cells[id][static_cast<std::size_t>(c)] = half[i].second / 3;
        ++c;
    }
    return e;
}

Fans fansOf(std::size_t points, const std::vector<std::array<int, 3>> &triangles) {
    Fans f;
    f.start.assign(points + 1, 0);
    for (const auto &t : triangles)
        for (int v : t) ++f.start[static_cast<std::size_t>(v) + 1];
    // Counts were put one slot ahead, so the running sum leaves in `start[v]` the number of
    // corners belonging to earlier points.
    for (std::size_t v = 0; v < points; ++v) f.start[v + 1] += f.start[v];
    f.cells.resize(3 * triangles.size());
    // A separate write cursor per point, because `start` itself must survive as the result.
    std::vector<int> fill(f.start.begin(), f.start.end() - 1);
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int v : triangles[t])
            f.cells[static_cast<std::size_t>(fill[static_cast<std::size_t>(v)]++)] = static_cast<int>(t);
    return f;
}

int componentRoot(std::vector<int> &parent, int c) {
    while (parent[static_cast<std::size_t>(c)] != c) {
        int &p = parent[static_cast<std::size_t>(c)];
        // Points `c` at its grandparent and steps there: the chain 3, 2, 1, 0 becomes 3, 1, 0. A
        // child of the root has the root as grandparent, since a root is its own parent.
        p = parent[static_cast<std::size_t>(p)];
        c = p;
    }
    return c;
}

std::vector<int> pointComponents(std::size_t points, const std::vector<std::array<int, 3>> &triangles) {
    std::vector<int> parent(points);
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto &t : triangles)
        for (std::size_t k = 1; k < 3; ++k) joinComponents(parent, t[0], t[k]);
    // Joining leaves chains behind; this pass makes every entry name its root directly.
    for (std::size_t v = 0; v < points; ++v) parent[v] = componentRoot(parent, static_cast<int>(v));
    return parent;
}

void joinComponents(std::vector<int> &parent, int a, int b) {
    const int ra = componentRoot(parent, a);
    const int rb = componentRoot(parent, b);
    if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
}
