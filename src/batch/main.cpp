#include <cstdio>

#include "batch/batch.h"
#include "prep/load.h"
#include "shell/shell.h"

int main(int argc, char **argv) {
    // Lines must reach a pipe or a file at once, in order with the library's.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Any mesh format: PLY through the reader as ever, the others imported.
    loadMesh = loadAnyMesh;
    return runBatch(argc, argv);
}
