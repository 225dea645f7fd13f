// The last steps of zorvik-prep on a finished surface: its size, its centring
// and the output file's name (the file itself is written by src/meshio).
#ifndef ZORVIK_PREP_PREP_H
#define ZORVIK_PREP_PREP_H

#include <array>
#include <string>

#include "mesh/names.h"
#include "meshio/ply_surface.h"  // writeSurfacePly: the output file
#include "surface/surface.h"

// Moves `s` so that the centre of the bounding box of its used points is the
// origin (what the viewer looks at and turns about). Returns the translation
// added to every point; an empty surface is left as it is (zero translation).
std::array<double, 3> centreSurface(Surface &s);

// The default output name: derivedName(input, DerivedFile::Prepared)
// ("dir/part.stl" gives "dir/part_prep.ply", "dir.v2/part" gives
// "dir.v2/part_prep.ply").
inline std::string preparedName(const std::string &input) {
    return derivedName(input, DerivedFile::Prepared);
}

// The cells of the remeshing when no size is asked for: 70 000 (the glmark2
// bunny's count, about 25 bands across a whole object in the window at the
// default parameters).
constexpr double kDefaultCells = 70000;
// An object whose area is large for its size (fins, thin plates, many small
// parts) would get cells so coarse at that count that fewer, wider bands cross
// the window and its details cannot be even: its default edge spans at least
// this many times its bounding-box diagonal (the bunny's 70 000 cells give
// 179), up to this many times the default cells.
constexpr double kDefaultEdgesAcross = 150;
constexpr double kDefaultMostCellsShare = 4;

// The default mean edge for a surface of `area` and bounding-box `diagonal`:
// the edge of kDefaultCells, or shorter, down to the edge of
// kDefaultMostCellsShare times as many cells, so that kDefaultEdgesAcross
// edges span the diagonal. 0 for a surface of no area.
double defaultEdge(double area, double diagonal);

#endif
