#include <cstdio>

#include "zorvik-batch/batch.h"

int main(int argc, char **argv) {
    // Lines must reach a pipe or a file at once, in order with the library's.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return runBatch(argc, argv);
}
