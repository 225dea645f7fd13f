/*
 * Prints the help text and turns the command line into the run's settings, kept in globals that
 * later stages use. The mesh path comes first, then the five model parameters, which keep their
 * current values unless a parameter file is read. `main` calls `readParameters` before `init()`,
 * so the path and the parameters stand before the mesh load begins.
 */
#include <cstdio>

#include "mesh/store.h"
#include "rd/paramfile.h"
#include "rd/rd.h"
#include "shell/shell.h"

void printUsage() {
    std::printf("Zorvik\n\nusage:\tzorvik <plyfile> [-p <paramfile>]\n\n");
    std::printf("\tOptions:\n\t-p\t\t- Use R-D parameters in <paramfile>\n"
                "\t\t\t  [If not specified defaults are used]\n\n");
    std::printf("\tControls:\n\t\tRotate on X axis: 'a' and 'd'\n\t\tRotate on Y axis: 's' and 'w'\n"
                "\t\tRotate on Z axis: 'z' and 'c'\n\t\tZoom in and out: '+', '-'\n"
                "\t\tMove object: Left, Right, Up and Down arrows\n\t\tReset view: 'r'\n"
                "\t\tExport concentration levels: 'e'\n\t\tSelect stripe initiator cells: Mouse\n"
                "\t\tPause/resume simulation: 'p'\n\t\tQuit: 'q'\n\n");
    std::printf("\tParameter file format:\n\t\t<p1 value>\t\t- ~0.04\n\t\t<p2 value>\t\t- ~0.06\n"
                "\t\t<p3 value>\t\t- ~0.04\n\t\t<Dg value>\t\t- ~0.05\n\t\t<Ds value>\t\t- ~0.2\n\n");
    std::printf("If the PLY input file does not contain additional data about vertex normals and "
                "neighbour cells, this will be generated before R-D simulation begins. In this "
                "case a PLY file with the extra data is stored at <plyfile>_nbs.ply, and this file "
                "should be used in future to save on computation time.\n\n");
}

// Reads argument 1 without checking `argc`, so the caller must have turned away a run with no
// arguments, as `main` does by printing the usage.
void readParameters(int argc, char **argv) {
    filename = argv[1];
    std::printf("%s\n", filename);
    // Argument 2 is the option when its second character is 'p'; the option
    // with no path after it leaves the defaults.
    bool option = argc > 2 && argv[2][0] != '\0' && argv[2][1] == 'p';
    if (option && argc > 3) {
        // Values before the first failed conversion are taken; the rest
        // keep their defaults.
        float values[5] = {p1, p2, p3, Dg, Ds};
        if (readParameterFile(argv[3], values)) {
            // The slots follow the file order given in the usage text. The array started from the
            // globals, so a slot the file did not fill gives its global back the value it had. A
            // failed read never gets here and leaves all five untouched.
            p1 = values[0], p2 = values[1], p3 = values[2], Dg = values[3], Ds = values[4];
            std::printf("Taking parameters from %s:\n", argv[3]);
        } else {
            std::printf("Parameter file %s not found. ", argv[3]);
            std::printf("Using default parameters:\n");
        }
    } else {
        std::printf("Using default parameters:\n");
    }
    std::printf("\tp1: %f\n\tp2: %f\n\tp3: %f\n\tDg: %f\n\tDs: %f\n", static_cast<double>(p1),
                static_cast<double>(p2), static_cast<double>(p3), static_cast<double>(Dg),
                static_cast<double>(Ds));
}
