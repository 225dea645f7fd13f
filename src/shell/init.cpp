#include <cstdio>

#include "mesh/augment.h"
#include "mesh/derive.h"
#include "mesh/reader.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "shell/shell.h"
#include "viewer/viewer.h"

void (*loadMesh)() = readPLY;

void deriveMissing() {
    // Neighbours read from a file without weights get them from their shared
    // edges, before anything uses or saves them.
    if (plyHasNeighbs && !plyHasDiff) findWeights();
    completeMesh();
}

void startModel() {
    setStart();
    std::printf("Initialisation done.\n");
}

void startUp() {
    deriveMissing();
    startModel();
}

void init() {
    initDrawState();
    loadMesh();
    initLighting();
    startUp();
    std::printf("Controls:\n\tRotate on X axis: 'a' and 'd'\n\tRotate on Y axis: 's' and 'w'\n"
                "\tRotate on Z axis: 'z' and 'c'\n\tZoom in and out: '+', '-'\n"
                "\tMove object: Left, Right, Up and Down arrows\n\tReset view: 'r'\n"
                "\tExport concentration levels: 'e'\n\tSelect stripe initiator cells: Mouse\n"
                "\tPause/resume simulation: 'p'\n\tQuit: 'q'\n");
    std::printf("\nHow many stripe initiator cells? [0-10] [0 = random stripes] ");
    // An answer that is not a number leaves the count at 10.
    if (std::scanf("%d", &maxinitiators) != EOF) {
        // The rest of the answer line is not meant for the next console read.
        int c;
        while ((c = std::getchar()) != '\n' && c != EOF) {
        }
    }
    if (maxinitiators > kInitiatorSlots) {
        std::printf("\nAt most 10 initiator cells can be held; %d asked, 10 taken.", maxinitiators);
        maxinitiators = kInitiatorSlots;
    }
    if (maxinitiators <= 0) {
        std::printf("\nRandom stripes will be generated.\nR-D simulation running...\n");
        runningRD = 1;
    } else {
        std::printf("\nSelect %d stripe initator cells using the mouse pointer...\n"
                    "\t[left-click to set white; right-click to set black]\n",
                    maxinitiators);
    }
}
