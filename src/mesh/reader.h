// The mesh file reader: loads the PLY file named by `filename` into the store.
#ifndef ZORVIK_READER_H
#define ZORVIK_READER_H

#include "ply/ply.h"

// Opens `filename`, registers the read callbacks (which sets the counts, the
// flags and prints what the file carries), prints the counts, allocates the
// store, reads the body and sets `view`; faces of more than three corners are
// then cut into triangles (mesh/polygons.h). A file that cannot be opened, whose
// header or body is malformed, or whose vertex properties break the order the
// callbacks rely on, ends the process with status 1 after one message. So
// does an activator_weighting list that is not declared after vertex_indices
// and diffusion_weighting, or that holds other than three weights a cell.
void readPLY();

// The read callbacks; each stores one value in place and returns 1.
int vertex_cb(p_ply_argument argument);
int normal_cb(p_ply_argument argument);
int face_cb(p_ply_argument argument);
int neighbours_cb(p_ply_argument argument);
int diffusion_cb(p_ply_argument argument);
// The neighbours element's activator_weighting: three weights per cell for
// g1 and g2, declared after diffusion_weighting, into `gdiffusion`.
int activator_cb(p_ply_argument argument);

// Checks what later steps rely on after a read: every face corner a vertex in
// range, every list long enough, neighbour data of exactly nfaces records with
// cells in range, indices whole 32-bit numbers, every coordinate, normal and
// weight finite (activator weights included). The first fault ends the process with status 1 after one line
// that names the face or cell and the value.
void checkMesh();

#endif
