// The mesh and field store: the whole mesh and every per-cell field of the
// simulation, in process-wide variables that every subsystem reads and writes
// by name. Filled once at start-up, released once by the quit key.
#ifndef ZORVIK_STORE_H
#define ZORVIK_STORE_H

#include "ply/ply.h"

// ---- The store's variables ----
//
// Counts: set once by the mesh load; cells are the faces.
extern int nvertices;
extern int nfaces;
//
// Row tables: one row of exactly three values per vertex or per cell, indexed
// as table[i][k]. The rows of a table lie in one block, allocated once.
extern float (*vertices)[3];    // x, y, z of each vertex
extern float (*normals)[3];     // normal of each vertex
extern int (*faces)[3];         // the three corner vertex indices of each cell
extern int (*neighbours)[3];    // the three edge-neighbour cells of each cell
extern float (*diffusion)[3];   // weight of the link to each neighbour slot
// Weights of the links for the two species that diffuse at Dg (g1, g2), when
// the file carries them as the neighbours element's activator_weighting (a
// directed pattern); null otherwise, and `diffusion` then serves all four
// diffusing species. Allocated by allocGDiffusion only.
extern float (*gdiffusion)[3];
//
// Per-cell arrays, nfaces floats each (the model's state, rates and the level
// that is drawn and exported).
extern float *BETA, *g1, *g2, *r, *s1, *s2;
extern float *dg1, *dg2, *dr, *ds1, *ds2;
extern float *activator;
//
// What the input file carried (0 or 1); plyHasGDiff: activator_weighting.
extern int plyHasNeighbs, plyHasNormals, plyHasDiff, plyHasGDiff;
//
// PLY types of the input, written back by the augmented mesh file.
extern e_ply_type vertex_t, face_length_t, face_value_t;
//
// Extent of the coordinates: maxv starts at -100, minv at 100; view = maxv - minv.
extern float maxv, minv, view;
//
// The input mesh path (argument 1 itself) and the augmented mesh path (null
// until the missing-data branch builds it; never released).
extern const char *filename;
extern char *nbsfile;

// ---- Operations ----

// Allocates every table and per-cell array for nvertices and nfaces and prints
// "Done mallocating memory.\n". Every block starts zero-filled. Large blocks
// are reserved, not committed: their pages are taken as data arrives, so a
// huge declared count costs nothing until then.
// An allocation that cannot be met prints one line naming the counts and ends
// the process with status 1.
void allocStore();

// Allocates `gdiffusion` (zero-filled, nfaces rows) when it is null; the
// reader calls it for a file that carries activator_weighting, a program that
// directs the weights itself calls it after allocStore. Fails as allocStore
// does.
void allocGDiffusion();

// Gives the cells a new count once the reader knows it (faces of more than
// three corners cut into triangles): releases the cell rows and per-cell
// arrays (`gdiffusion` too when it is held), sets nfaces to `count` and takes
// them again, zero-filled, as allocStore does; prints nothing. The vertex rows
// stay as they are.
void regrowCells(int count);

// Prints "Freeing memory\n", releases everything allocStore and
// allocGDiffusion took, prints "All done.\n". Leaves nbsfile alone.
void freeStore();

#endif
