#include <cstdio>
#include <cstdlib>
#include <string>

#include "zorvik-batch/batch.h"
#include "bridge/direction_store.h"
#include "prep/direction.h"
#include "bridge/load.h"
#include "shell/shell.h"

namespace {

// Start-up's mesh load: any format; a file that cannot be used ends the run
// with status 1 after its one line.
void loadAnyMeshOrEnd() {
    std::string error;
    if (loadAnyMesh(error)) return;
    std::printf("%s\n", error.c_str());
    std::exit(1);
}

bool checkDirection(const std::string &dir, std::string &why) {
    DirectionChoice choice;
    return parseDirection(dir, choice, why);
}

}  // namespace

int main(int argc, char **argv) {
    // Lines must reach a pipe or a file at once, in order with the library's.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Any mesh format: PLY through the reader as ever, the others imported.
    loadMesh = loadAnyMeshOrEnd;
    // The direction fields, from zorvik-prep's geometry.
    directionFinder.check = checkDirection;
    directionFinder.field = storeDirections;
    return runBatch(argc, argv);
}
