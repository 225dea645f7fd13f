// The import's parts and what they share: the meshes of a file gathered
// before welding, the welding, the cutting of polygons, the reader of each
// kind of file, the guarded read in a child process. Internal to src/prep;
// the import's manual is prep/import.h.
#ifndef ZORVIK_PREP_IMPORT_PARTS_H
#define ZORVIK_PREP_IMPORT_PARTS_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "prep/import.h"

namespace prepimport {

using Point = std::array<double, 3>;
using FloatPoint = std::array<float, 3>;

// The meshes of a file laid end to end before welding: every point in the
// file's own numbering, after its transform and rounded to float as the store
// holds it; triangles indexing them.
struct Gathered {
    std::vector<FloatPoint> points;
    std::vector<std::array<long, 3>> triangles;
};

// The float the store will hold for a coordinate, with -0 taken as +0 so the
// two zeros weld.
inline float storeFloat(double v) {
    float f = static_cast<float>(v);
    return f == 0.0f ? 0.0f : f;
}

inline FloatPoint storePoint(const Point &p) {
    return {storeFloat(p[0]), storeFloat(p[1]), storeFloat(p[2])};
}

// Whether two points are the same floats, bit for bit.
inline bool samePoint(const FloatPoint &a, const FloatPoint &b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

inline bool finiteAsFloat(double v) { return std::isfinite(static_cast<float>(v)); }

// "Error in <path>: <what>": the start of every refusal.
inline std::string fileLine(const char *path, const std::string &what) {
    return std::string("Error in ") + path + ": " + what;
}

// weld.cpp
// Joins the gathered points at equal float positions (the same bits, -0 having
// been made +0) and numbers them in order of first use. Every corner is in
// range (checked by the gathering); there are fewer than 2^31 of them.
void weld(const Gathered &g, Surface &out, ImportReport &report);

// polygon.cpp
// Cuts a polygon (corners `c[0..n)` of `points`, n > 3) into triangles by the
// surface's one cut (surface/polygon.h).
void cutPolygon(const std::vector<FloatPoint> &points, const long *c, std::size_t n,
                std::vector<std::array<long, 3>> &out);

// import_ply.cpp: a PLY file through our own library, into `g`; false with
// `error` (a fileLine) when it cannot be read or is malformed.
bool importPly(const char *path, Gathered &g, ImportReport &report, std::string &error);

// import_assimp.cpp: any other format through assimp, in this process.
bool importAssimp(const char *path, Gathered &g, ImportReport &report, std::string &error);

// import_apart.cpp: importAssimp in a child process, with time and memory
// limits; a child that breaks down or is stopped gives a refusal.
bool importAssimpApart(const char *path, Gathered &g, ImportReport &report, std::string &error);

}  // namespace prepimport

#endif
