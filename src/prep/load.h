// Start-up's mesh load for zorvik and zorvik-batch, for every format: a PLY
// file goes to the reader exactly as before; any other mesh file is imported,
// repaired as `zorvik-prep --no-remesh --keep-position` does, and loaded into
// the store, from where start-up goes on as for a PLY file without neighbours
// and normals.
#ifndef ZORVIK_PREP_LOAD_H
#define ZORVIK_PREP_LOAD_H

#include <string>

#include "prep/import.h"
#include "prep/repair.h"

// Whether `path` is read by the PLY reader: its content starts with "ply" and
// a line end, or its name ends in ".ply" (any case), or its first byte cannot
// be read (so a missing file or a folder gets the reader's own refusal).
bool readsAsPly(const char *path);

// The augmented mesh file of an imported mesh: `path` less its extension (the
// last '.' of the last path component and what follows; nothing when there is
// none), followed by "_nbs.ply". part.stl -> part_nbs.ply, scene.gltf ->
// scene_nbs.ply, meshes/part -> meshes/part_nbs.ply.
std::string importedNbsPath(const std::string &path);

// One line each, with their line ends: what the import found and did, and
// what repair mended ("nothing to mend" when every count is 0).
std::string describeImport(const char *path, const ImportReport &report);
std::string describeRepair(const RepairCounts &counts);

// Loads the mesh named by `filename` into the store. A file readsAsPly sends
// to readPLY, with its messages, refusals and status. Any other file is
// imported and repaired, the two lines above are printed, `nbsfile` is set to
// importedNbsPath(filename) and the surface goes to storeSurface (which prints
// the counts). A file that cannot be imported, or that repair leaves without a
// triangle, ends the process with status 1 after one line naming the file and
// what is wrong.
void loadAnyMesh();

#endif
