// Generated objects with what makes detailed CAD exports slow and hard to
// prepare: long thin triangles (the fans and strips a CAD program writes for
// a flat face with holes), many parts, parts and holes narrower than a few
// cells, fine teeth. Each part is a closed, outward-facing 2-manifold; parts
// may touch or overlap, as the parts of an assembly do.
#ifndef ZORVIK_BENCH_PREP_CAD_OBJECTS_H
#define ZORVIK_BENCH_PREP_CAD_OBJECTS_H

#include <string>
#include <vector>

#include "surface/surface.h"

struct CadObject {
    std::string name;  // a short name, also the file name the benchmark writes it to
    std::string what;  // one line on what it has
    Surface surface;
};

// A printer-bed plate of 216 x 184 x 3 with a 24 x 20 grid of octagonal holes
// of 3 across (narrower than a few cells at the default size), its solid rim
// cut in long fans, eight ribs and bosses standing on it: 8 parts, about
// 38 000 triangles.
CadObject perforatedBed();

// One helical gear of 150 fine teeth (10 points a tooth) with a bore, in 9
// layers: one part, about 31 000 triangles, its faces long strips.
CadObject helicalGear();

// A block with 48 fins 0.4 thick (thinner than a cell) standing on it, and a
// row of narrow slots: 49 parts, many of them thin.
CadObject finnedBlock();

// An assembly of 96 parts (rings, tori, boxes, gears, finely divided) of
// about 120 000 triangles, as an engine model is.
CadObject engineAssembly();

// All four, in that order.
std::vector<CadObject> cadObjects();

#endif
