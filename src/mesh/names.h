// The names of the mesh files the programs derive from their input, and which
// reader an input goes to. Every program asks here, so a mesh gets the same
// augmented file whichever program derived it.
#ifndef ZORVIK_MESH_NAMES_H
#define ZORVIK_MESH_NAMES_H

#include <string>

// Whether the file at `path` starts with the PLY magic: "ply" and a line end.
// False when it cannot be read.
bool hasPlyMagic(const char *path);

// Whether `path` is read by the PLY reader: its content starts with "ply" and
// a line end, or its name ends in ".ply" (any case), or its first byte cannot
// be read (so a missing file or a folder gets the reader's own refusal).
// Every other file is imported.
bool readsAsPly(const char *path);

// What is wrong with a file named as PLY (a name ending in ".ply", any case)
// whose content does not start with the PLY magic: "<path> is not a PLY file
// (it does not start with "ply")", no full stop. Empty for any other file.
// The tools refuse such a file rather than guess another format for it; the
// reader refuses it in its own words.
std::string plyNameFault(const char *path);

// The files derived from an input mesh.
enum class DerivedFile {
    Augmented,  // the augmented file of any mesh: a path ending in ".ply" (any case)
                // less those four characters, then "_nbs.ply" (bunny.ply ->
                // bunny_nbs.ply, torus.PLY -> torus_nbs.ply, .ply -> _nbs.ply); any
                // other path whole, then "_nbs.ply", so that no two inputs of one
                // folder share one (torusscan -> torusscan_nbs.ply, not torus's;
                // part.stl -> part.stl_nbs.ply and part.obj -> part.obj_nbs.ply)
    Prepared,   // zorvik-prep's default output: the path less its extension,
                // then "_prep.ply": dir/part.stl -> dir/part_prep.ply
};

// The path of the `kind` file derived from `input`. The extension is the last
// '.' of the last path component and what follows ("dir.v2/part" has none,
// ".hidden" is all extension).
std::string derivedName(const std::string &input, DerivedFile kind);

// The augmented file of `input`, as every program names it:
// derivedName(input, DerivedFile::Augmented).
std::string augmentedName(const char *input);

// Whether a run's start-up on `mesh` writes its augmented file: an imported
// file always; a PLY file when its header declares no neighbours element with
// "vertex_indices", or no "xnorm" of its vertices. False when the PLY header
// cannot be read (the reader then refuses the file before anything is
// written). Reads the header only.
bool writesAugmented(const char *mesh);

#endif
