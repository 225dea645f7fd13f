#include <GL/freeglut.h>

#include <cstdio>

#include "prep/load.h"
#include "rd/rd.h"
#include "shell/shell.h"
#include "viewer/viewer.h"

int main(int argc, char **argv) {
    // Prompts and the callbacks' lines must reach a pipe or a file at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2 || argv[1][0] == '-') {
        printUsage();
        return 0;
    }
    readParameters(argc, argv);
    // Any mesh format: PLY through the reader as ever, the others imported.
    loadMesh = loadAnyMesh;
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
