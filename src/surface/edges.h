// The adjacency of a triangle surface, its one home: the sides of the
// triangles keyed by edge (what the surface figures, the repair, the thinning
// and --check count with), the edge table with the triangles across each
// edge, the fans of triangles around each point, and union-find components.
// Plain index arithmetic: none of these look at the points' places.
#ifndef ZORVIK_SURFACE_EDGES_H
#define ZORVIK_SURFACE_EDGES_H

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The key of the edge between corners a and b (either order): the smaller
// index in the high 32 bits.
inline std::uint64_t edgeKey(int a, int b) {
    const auto lo = static_cast<std::uint32_t>(a < b ? a : b);
    const auto hi = static_cast<std::uint32_t>(a < b ? b : a);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}
// The corners of an edge key, smaller first.
inline int edgeLow(std::uint64_t key) { return static_cast<int>(key >> 32); }
inline int edgeHigh(std::uint64_t key) { return static_cast<int>(key & 0xffffffffu); }

// One side of a triangle: its edge's key and the triangle's index.
using Side = std::pair<std::uint64_t, int>;

// The sides of `triangles` sorted by key, then triangle: each distinct pair of
// different corners of a triangle once (a triangle with a repeated corner has
// one or no side).
std::vector<Side> sortedSides(const std::vector<std::array<int, 3>> &triangles);

// The edge table of a triangle list, for walking a surface: every side of
// every triangle names its edge, every edge its corners and its first two
// triangles. Unlike sortedSides, a side whose two corners are one point is
// an edge too (from the point to itself), so every triangle has three sides;
// a triangle that names a corner twice may then lie twice on one edge and be
// its own neighbour across it.
struct EdgeTable {
    // side[3 t + k]: the edge of side k of triangle t, from corner k to
    // corner k + 1 (mod 3).
    std::vector<int> side;
    // Per edge, in order of edgeKey: its corners, smaller first; its first
    // two triangles in order of (triangle, side), -1 where it has fewer; and
    // how many sides lie on it (1 on the border, 2 inside a manifold).
    std::vector<std::array<int, 2>> ends;
    std::vector<std::array<int, 2>> cells;
    std::vector<int> count;

    // The triangle across side k of triangle t: the other of the edge's two
    // triangles when exactly two sides lie on it, else -1 (a border, or an
    // edge of three or more triangles, which joins none of them).
    int across(int t, int k) const {
        const auto e = static_cast<std::size_t>(side[static_cast<std::size_t>(3 * t + k)]);
        if (count[e] != 2) return -1;
        return cells[e][0] == t ? cells[e][1] : cells[e][0];
    }
};

// The edge table of `triangles` (corners are not checked against any point
// list; they must be 0 or more).
EdgeTable edgeTable(const std::vector<std::array<int, 3>> &triangles);

// The triangles around every point: those of point v are
// cells[start[v]] .. cells[start[v + 1] - 1], in increasing order (a triangle
// that names v twice is there twice). Points no triangle uses have none.
struct Fans {
    std::vector<int> start;
    std::vector<int> cells;
};

// The fans of `triangles` over `points` points (corners must lie in
// 0 .. points - 1).
Fans fansOf(std::size_t points, const std::vector<std::array<int, 3>> &triangles);

// ---- Union-find over indices ----
// A forest `parent` where a root is its own parent; start it as 0, 1, 2...
// (componentRoot's path halving keeps it shallow).

// The representative of `c`, halving the path on the way up.
int componentRoot(std::vector<int> &parent, int c);

// Joins the components of a and b: the larger root points at the smaller,
// so a component's root is always its smallest index.
void joinComponents(std::vector<int> &parent, int a, int b);

// The components of the points of `triangles` (joined through the
// triangles' corners): for every one of `points` points, the smallest index
// of its component (itself for a point no triangle uses).
std::vector<int> pointComponents(std::size_t points, const std::vector<std::array<int, 3>> &triangles);

#endif
