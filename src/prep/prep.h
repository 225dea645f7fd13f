// The last steps of zorvik-prep on a finished surface: centring and the
// output file.
#ifndef ZORVIK_PREP_PREP_H
#define ZORVIK_PREP_PREP_H

#include <array>
#include <string>

#include "surface/surface.h"

// Moves `s` so that the centre of the bounding box of its used points is the
// origin (what the viewer looks at and turns about). Returns the translation
// added to every point; an empty surface is left as it is (zero translation).
std::array<double, 3> centreSurface(Surface &s);

// The default output name: `input` less the extension of its last path
// component, then "_prep.ply" ("dir/part.stl" gives "dir/part_prep.ply",
// "dir.v2/part" gives "dir.v2/part_prep.ply").
std::string preparedName(const std::string &input);

// Writes `s` to `path` as binary little-endian PLY: element vertex with float
// x y z, element face with list uchar int vertex_indices, nothing else. The
// file is replaced whole or not at all. Returns false with `error` (one line
// naming the file and the system's reason) when it cannot be written.
bool writeSurfacePly(const Surface &s, const char *path, std::string &error);

#endif
