// The mesh file reader: loads the PLY file named by `filename` into the store.
#ifndef ZORVIK_READER_H
#define ZORVIK_READER_H

#include "ply/ply.h"

// Opens `filename`, registers the read callbacks (which sets the counts, the
// flags and prints what the file carries), prints the counts, allocates the
// store, reads the body and sets `view`; faces of more than three corners are
// then cut into triangles (mesh/polygons.h). A file that cannot be opened, whose
// header or body is malformed, or whose vertex properties break the order the
// callbacks rely on, ends the process with status 1 after one message.
void readPLY();

// The read callbacks; each stores one value in place and returns 1.
int vertex_cb(p_ply_argument argument);
int normal_cb(p_ply_argument argument);
int face_cb(p_ply_argument argument);
int neighbours_cb(p_ply_argument argument);
int diffusion_cb(p_ply_argument argument);

// Checks what later steps rely on after a read: every face corner a vertex in
// range, every list long enough, neighbour data of exactly nfaces records with
// cells in range, indices whole 32-bit numbers, every coordinate, normal and
// weight finite. The first fault ends the process with status 1 after one line
// that names the face or cell and the value.
void checkMesh();

#endif
