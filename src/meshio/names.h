// The names of the mesh files the programs derive from their input, and which
// reader an input goes to. Every program asks here, so a mesh gets the same
// augmented file whichever program derived it.
#ifndef ZORVIK_MESHIO_NAMES_H
#define ZORVIK_MESHIO_NAMES_H

#include <string>

// Whether the file at `path` starts with the PLY magic: "ply" and a line end.
// False when it cannot be read.
bool hasPlyMagic(const char *path);

// Whether `path` is read by the PLY reader: its content starts with "ply" and
// a line end, or its name ends in ".ply" (any case), or its first byte cannot
// be read (so a missing file or a folder gets the reader's own refusal).
// Every other file is imported.
bool readsAsPly(const char *path);

// The files derived from an input mesh.
enum class DerivedFile {
    AugmentedOfPly,     // the augmented file of a mesh read as PLY: the path less its
                        // last four characters, then "_nbs.ply" (a shorter path is kept
                        // whole): bunny.ply -> bunny_nbs.ply
    AugmentedOfImport,  // the augmented file of an imported mesh: the path less its
                        // extension, then "_nbs.ply": scene.gltf -> scene_nbs.ply
    Prepared,           // zorvik-prep's default output: the path less its extension,
                        // then "_prep.ply": dir/part.stl -> dir/part_prep.ply
};

// The path of the `kind` file derived from `input`. The extension is the last
// '.' of the last path component and what follows ("dir.v2/part" has none,
// ".hidden" is all extension).
std::string derivedName(const std::string &input, DerivedFile kind);

// The augmented file of `input`, as every program names it: by readsAsPly,
// AugmentedOfPly or AugmentedOfImport.
std::string augmentedName(const char *input);

#endif
