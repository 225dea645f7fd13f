// zorvik-shape's solid modes as the program runs them: the mode the command
// line chose, the solid made by src/shape/solid.h, and its lines in the
// report.
#ifndef ZORVIK_SHAPE_SOLID_MODE_H
#define ZORVIK_SHAPE_SOLID_MODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "shape/painted.h"
#include "shape/solid.h"
#include "surface/surface.h"

enum class Mode { Paint, Emboss, Deboss, Lattice, Split };

// "paint", "emboss", "deboss", "lattice", "split".
const char *modeName(Mode m);

// What a solid mode made: the bodies to write and draw, each triangle's
// material (0 light, 1 dark).
struct Solid {
    Painted relief;       // emboss, deboss, lattice
    Surface light, rest;  // split
    std::vector<std::uint8_t> material;
    SolidReport report;
};

// Makes the solid of `mode` (not Paint) with depth or thickness `value` (and,
// for a lattice, the least area of a piece kept) from the painted surface.
// Returns false with the one-line `error` of src/shape/solid.h on a refusal.
bool makeSolid(Mode mode, double value, double minPiece, const Painted &painted, Solid &solid,
               std::string &error);

// The report's lines on a solid made by makeSolid: the points moved and how
// far they stand, the pieces (lattice, split), the volumes with `unit` (such
// as " mm^3", or empty) and the checks passed.
std::string solidReport(Mode mode, double value, double minPiece, const Solid &solid, const char *unit);

#endif
