#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/targets.h"
#include "mesh/names.h"

#include "bridge/load.h"
#include "rd/rd.h"
#include "shell/shell.h"
#include "viewer/viewer.h"

namespace {

// The augmented mesh file start-up will write must not be the mesh or the
// parameter file, by any name: one line, status 2, before any work.
void refuseWritingOverInputs(int argc, char **argv) {
    if (!writesAugmented(argv[1])) return;
    std::vector<NamedFile> inputs{{"the mesh", argv[1]}};
    if (argc > 3 && argv[2][0] != '\0' && argv[2][1] == 'p')
        inputs.push_back({"the parameter file", argv[3]});
    const std::string clash =
        sameFileFault(inputs, {{"the augmented mesh file", augmentedName(argv[1])}});
    if (clash.empty()) return;
    std::printf("zorvik: %s: it would be written over; move one of them.\n", clash.c_str());
    std::exit(2);
}

// Start-up's mesh load: any format; a file that cannot be used ends the run
// with status 1 after its one line.
void loadAnyMeshOrEnd() {
    std::string error;
    if (loadAnyMesh(error)) return;
    std::printf("%s\n", error.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
    // Prompts and the callbacks' lines must reach a pipe or a file at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2 || argv[1][0] == '-') {
        printUsage();
        return 0;
    }
    readParameters(argc, argv);
    refuseWritingOverInputs(argc, argv);
    // Any mesh format: PLY through the reader as ever, the others imported.
    loadMesh = loadAnyMeshOrEnd;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(winx, winy);
    glutInitWindowPosition(300, 200);
    win = glutCreateWindow("Quillmere");
    init();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(update);
    glutKeyboardFunc(keyb);
    glutSpecialFunc(special);
    glutMouseFunc(mouse);
    glutMainLoop();
    return 0;
}
