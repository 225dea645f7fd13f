#include <cstdio>

#include "zorvik-sweep/sweep.h"

int main(int argc, char **argv) {
    // Lines reach a pipe or a file at once, in order with the runs' own.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return runSweep(argc, argv);
}
