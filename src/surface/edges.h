// The edge table of a triangle surface: every side of every triangle keyed by
// its edge (the two corner indices, smaller first), sorted so that the sides
// of one edge lie together; and the components that shared edges join. What
// the surface figures, the repair, the thinning and --check count with.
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

// Joins the components of a and b in the union-find forest `parent` (see
// componentRoot in surface.h): the larger root points at the smaller.
void joinComponents(std::vector<int> &parent, int a, int b);

#endif
