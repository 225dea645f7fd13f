/*
 * Marks the cells held by initiators in a list of flags indexed by cell.
 */
#include "bridge/held.h"

#include <algorithm>
#include <cstddef>

#include "mesh/store.h"
#include "rd/rd.h"

std::vector<char> heldCells() {
    // A negative nfaces counts as 0.
    std::vector<char> held(static_cast<std::size_t>(std::max(nfaces, 0)), 0);
    const int n = std::min(maxinitiators, kInitiatorSlots);
    for (int k = 0; k < n; ++k)
        if (initiators[k] >= 0 && initiators[k] < nfaces)
            held[static_cast<std::size_t>(initiators[k])] = 1;
    return held;
}
