// Start-up's mesh load for zorvik and zorvik-batch, for every format: a PLY
// file goes to the reader exactly as before; any other mesh file is imported,
// repaired as `zorvik-prep --no-remesh --keep-position` does, and loaded into
// the store, from where start-up goes on as for a PLY file without neighbours
// and normals.
#ifndef ZORVIK_PREP_LOAD_H
#define ZORVIK_PREP_LOAD_H

#include <string>

#include "meshio/names.h"  // readsAsPly, derivedName
#include "prep/import.h"
#include "prep/repair.h"

// One line each, with their line ends: what the import found and did, and
// what repair mended ("nothing to mend" when every count is 0).
std::string describeImport(const char *path, const ImportReport &report);
std::string describeRepair(const RepairCounts &counts);

// Loads the mesh named by `filename` into the store. A file readsAsPly sends
// to readPLY, with its messages, refusals and status. Any other file is
// imported and repaired, the two lines above are printed, `nbsfile` is set to
// derivedName(filename, DerivedFile::AugmentedOfImport) and the surface goes to storeSurface (which prints
// the counts). A file that cannot be imported, or that repair leaves without a
// triangle, ends the process with status 1 after one line naming the file and
// what is wrong.
void loadAnyMesh();

#endif
