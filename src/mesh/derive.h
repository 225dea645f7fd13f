// Derivations of what a mesh file may lack: edge-neighbours with diffusion
// weights, and vertex normals. Both run in time close to linear in the mesh.
#ifndef ZORVIK_DERIVE_H
#define ZORVIK_DERIVE_H

// Fills `neighbours` and `diffusion` of every cell: the cells sharing exactly
// two corners, in increasing index, each weighted by the shared edge's length,
// the row scaled to sum 3. A boundary edge of an open mesh gives a self slot
// (no-flux). Prints "Finding neighbours (may take some time)...\n" and
// "Done.\n". A non-manifold or degenerate cell ends the process with status 1
// after one line that names it.
void findNeighbours();

// Fills `diffusion` for neighbours read from a file that carries no weights,
// from the shared edges of the listed cells. A listed neighbour that shares no
// edge ends the process with status 1 after one line naming both cells.
void findWeights();

// Component `axis` (0, 1, 2) of the un-normalised normal of `cell`:
// (P0 - P1) x (P1 - P2).
float faceNorm(int cell, int axis);

// Fills `normals` of every vertex: the normalised sum of its cells' faceNorm,
// or the zero vector. Prints "Calculating normals (may take some time)...\n"
// and "Done.\n".
void findNormals();

#endif
