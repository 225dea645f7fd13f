// Start-up's mesh load for zorvik and zorvik-batch, for every format: a PLY
// file goes to the reader exactly as before; any other mesh file is imported,
// repaired as `zorvik-prep --no-remesh` does (the centre of its bounding box
// moved to the origin, where the view looks), and loaded into the store, from
// where start-up goes on as for a PLY file without neighbours and normals.
#ifndef ZORVIK_BRIDGE_LOAD_H
#define ZORVIK_BRIDGE_LOAD_H

#include <string>

#include "mesh/names.h"  // readsAsPly, derivedName
#include "prep/import.h"
#include "prep/repair.h"

// Loads the mesh named by `filename` into the store. A file readsAsPly sends
// to readPLY, with its messages, refusals and status. Any other file is
// imported, repaired and centred, the lines of describeImport, describeRepair
// and describeCentre are printed, `nbsfile` is set to derivedName(filename,
// DerivedFile::Augmented) and the surface goes to storeSurface (which
// prints the counts, and ends the process as readPLY does on a surface the
// store cannot hold). A file that cannot be imported, or that repair leaves
// without a triangle, returns false with `error` set to one line (no line
// end) naming the file and what is wrong; the program then ends with status 1.
// Reads `filename`; sets what readPLY or storeSurface sets, and `nbsfile`
// for an imported file.
bool loadAnyMesh(std::string &error);

#endif
