// Repair of an imported triangle surface into a consistently oriented
// 2-manifold that the reader of the stripe programs accepts: what zorvik-prep
// does before remeshing, and what zorvik and zorvik-batch do to a file that is
// not PLY.
#ifndef ZORVIK_PREP_REPAIR_H
#define ZORVIK_PREP_REPAIR_H

#include <string>

#include "surface/surface.h"

struct RepairOptions {
    // Components whose area is below this share of the total area are dropped
    // (floating specks of a scan); 0 keeps every component.
    double minComponentShare = 0;
};

// What repair removed, split or turned, one count per kind.
struct RepairCounts {
    long repeatedCorner = 0;       // triangles with a corner named twice, dropped
    long zeroArea = 0;             // triangles whose corners lie on one line, dropped
    long duplicate = 0;            // triangles on the same three corners as an earlier one, dropped
    long nonManifoldEdges = 0;     // edges of three or more triangles, cut apart
    long nonManifoldVertices = 0;  // corners whose triangles form more than one fan, split
    long verticesAdded = 0;        // points added by those splits
    long reoriented = 0;           // triangles whose corner order was reversed
    long componentsDropped = 0;    // components below the area share
    long componentTriangles = 0;   // triangles of those components
};

// Repairs `s` in place: drops triangles with a repeated corner, with zero
// area (corners on one line, to rounding) and duplicates (the same three
// corners in any order; the first is kept); cuts edges of more than two
// triangles and splits corners whose triangles meet only at a point, adding
// points, so that every edge has one or two triangles and every corner one
// fan; turns triangles so that neighbours agree (where the surface allows: a
// one-sided surface is cut open), closed components facing outward and open
// ones keeping the orientation most of their triangles had; keeps holes open;
// drops components below `o.minComponentShare` of the total area; drops
// points no triangle uses (keeping the order of the rest). Corners must
// index `s.points`. Fills `counts`. Returns false, with `error` saying why,
// when no triangle is left (then `s` holds the empty result).
bool repairSurface(Surface &s, const RepairOptions &o, RepairCounts &counts, std::string &error);

// Numbers the cells of `s`, imported from a file that `ply` says was read as
// PLY or not, as zorvik and zorvik-batch grow them, so that a pattern's levels
// follow the same order in every program: a PLY file's cells as read; any
// other format's after the repair of zorvik-prep --no-remesh (repairSurface
// with the default options). Fills `counts` (left as it is for PLY). Returns
// false with repairSurface's `error` when no triangle is left.
bool numberAsZorvik(Surface &s, bool ply, RepairCounts &counts, std::string &error);

#endif
