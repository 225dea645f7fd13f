// Reads the mesh file named on the command line into the store, as start-up
// does, then prints "loaded" with the counts. Status 1 on a refused file.
#include <cstdio>

#include "mesh/reader.h"
#include "mesh/store.h"

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) return 2;
    filename = argv[1];
    readPLY();
    std::printf("loaded %d %d\n", nvertices, nfaces);
    return 0;
}
