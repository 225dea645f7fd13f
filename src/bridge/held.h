// The cells the initiators hold, for the measures that leave them out.
#ifndef ZORVIK_BRIDGE_HELD_H
#define ZORVIK_BRIDGE_HELD_H

#include <vector>

// One entry per cell of the store: 1 where an initiator holds the cell (the
// first ten initiators, those inside the mesh), 0 elsewhere.
// Reads nfaces, maxinitiators and initiators; sets nothing.
std::vector<char> heldCells();

#endif
