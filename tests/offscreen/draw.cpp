// Test driver: puts a mesh and its initiator cells into the store as zorvik's
// start-up and mouse do, turns the view with the viewer's own key handlers,
// and saves the off-screen picture.
//
//   offscreen_draw <mesh.ply> <image.png> <W>x<H> [--keys <keys>] [<cell>:white|black ...]
//
// Keys are zorvik's view keys ('a', 'd', 's', 'w', 'z', 'c', '+', '-'), and
// 'L', 'R', 'U', 'D' for the arrow keys. Exit status 0 when the picture is
// written, 1 when not, 2 on a bad command line.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "bridge/offscreen.h"
#include "rd/rd.h"
#include "viewer/viewer.h"

namespace {
int usage() {
    std::printf("usage: offscreen_draw <mesh.ply> <image.png> <W>x<H> [--keys <keys>] "
                "[<cell>:white|black ...]\n");
    return 2;
}
}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 4) return usage();
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(argv[3], "%dx%d%c", &w, &h, &tail) != 2) return usage();

    filename = argv[1];
    readPLY();
    if (plyHasNeighbs && !plyHasDiff) findWeights();
    completeMesh();
    setStart();

    for (int a = 4; a < argc; ++a) {
        if (std::strcmp(argv[a], "--keys") == 0 && a + 1 < argc) {
            for (const char *k = argv[++a]; *k != '\0'; ++k) switch (*k) {
                case 'L': special(GLUT_KEY_LEFT, 0, 0); break;
                case 'R': special(GLUT_KEY_RIGHT, 0, 0); break;
                case 'U': special(GLUT_KEY_UP, 0, 0); break;
                case 'D': special(GLUT_KEY_DOWN, 0, 0); break;
                default: keyb(static_cast<unsigned char>(*k), 0, 0); break;
                }
            continue;
        }
        int cell = -1;
        char colour[8] = {0};
        if (std::sscanf(argv[a], "%d:%7s", &cell, colour) != 2 || cell < 0 || cell >= nfaces ||
            initiatorindex >= 10)
            return usage();
        const bool white = std::strcmp(colour, "white") == 0;
        if (!white && std::strcmp(colour, "black") != 0) return usage();
        // As a mouse pick in selection mode leaves the cell.
        initiators[initiatorindex++] = cell;
        maxinitiators = initiatorindex;
        g1[cell] = activator[cell] = white ? 255.0f : 0.0f;
    }
    std::string why;
    if (renderPNG(argv[2], w, h, why)) return 0;
    std::printf("%s\n", why.c_str());
    return 1;
}
