// Loads a mesh file as start-up does (derives and saves what it lacks), sets
// the model's start in random mode, takes the given number of steps and prints
// every cell's g1, one per line. The console messages of the load come first.
#include <cstdio>
#include <cstdlib>

#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "rd/rd.h"

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) return 2;
    filename = argv[1];
    readPLY();
    if (plyHasNeighbs && !plyHasDiff) findWeights();
    completeMesh();
    maxinitiators = 0;
    setStart();
    for (int n = std::atoi(argv[2]); n > 0; --n) updateConc();
    std::printf("levels\n");
    for (int i = 0; i < nfaces; ++i) std::printf("%.9g\n", static_cast<double>(g1[i]));
    return 0;
}
