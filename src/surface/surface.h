// A triangle surface in memory: what the import hands over, what repair and
// remeshing transform, and what zorvik-prep writes. Plain figures of such a
// surface (counts, evenness, size) for the reports. No window, no file, no
// geometry library: every subsystem that handles a surface can link it.
#ifndef ZORVIK_SURFACE_H
#define ZORVIK_SURFACE_H

#include <array>
#include <string>
#include <vector>

// Points and triangles of point indices. A point no triangle uses is allowed
// (the figures count only used points); a triangle's corners index `points`.
struct Surface {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
};

// What a surface is made of and how even its cells are.
struct SurfaceFigures {
    long triangles = 0;
    long vertices = 0;          // points used by at least one triangle
    long components = 0;        // groups of triangles joined through shared edges
    long edges = 0;             // distinct edges (unordered corner pairs)
    long boundaryEdges = 0;     // edges of exactly one triangle
    long nonManifoldEdges = 0;  // edges of three or more triangles
    long degenerate = 0;        // a repeated corner, or no area (hasNoArea)
    double area = 0;            // total area
    double meanEdge = 0;        // mean length of the distinct edges
    double edgeSpread = 0;      // their coefficient of variation (deviation / mean)
    double minAngleP1 = 0;      // 1st percentile of every triangle's smallest angle, degrees
    double diagonal = 0;        // bounding-box diagonal of the used points
    std::array<double, 3> low{}, high{};  // bounding box of the used points
};

// A cell has no area when its area is at most this share of the square of the
// bounding-box diagonal of the surface it belongs to: a triangle whose corners
// lie on one line as far as the float coordinates of a mesh file can tell
// (they resolve about 6e-8 of the object's size), or one so small that it is
// a point. One rule for zorvik-prep's report, its last clean-up and
// zorvik-batch --check.
constexpr double kNoAreaShare = 1e-12;

// Whether the triangle on corners `a`, `b`, `c` has no area, in a surface of
// bounding-box diagonal `diagonal`.
bool hasNoArea(const std::array<double, 3> &a, const std::array<double, 3> &b,
               const std::array<double, 3> &c, double diagonal);

// Counts and measures `s`. Corners out of range are not allowed (the caller
// has checked them). An empty surface gives all zeros.
SurfaceFigures measureSurface(const Surface &s);

// Only the figures that need no sorting: `triangles`, `vertices`, `area`,
// `diagonal`, `low` and `high` (the rest zero), as measureSurface gives them,
// in a fraction of its time.
SurfaceFigures measureSize(const Surface &s);

// Whether `s` is a consistently oriented 2-manifold, the form remeshing
// needs: no triangle names a corner twice, every directed edge belongs to at
// most one triangle (so an edge has one or two, and neighbours agree on their
// order), and each point's triangles form a single fan. Points no triangle
// uses are allowed. Corners must index `points`.
bool isOrientedManifold(const Surface &s);

// The edge length whose equilateral triangles tile `area` in about `cells`
// triangles: sqrt(4 area / (sqrt(3) cells)).
double edgeForCells(double area, double cells);

#endif
