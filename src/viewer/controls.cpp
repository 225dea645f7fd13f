// Keyboard, arrow-key and mouse controls: view changes, pause and resume,
// export, quit, and the choice of initiator cells. No key asks for a redraw:
// the idle callback redraws on every turn.
#include "viewer/viewer.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

#include "mesh/store.h"
#include "rd/rd.h"

namespace {

constexpr float kTurn = 10.0f;                 // degrees per key press
constexpr double kZoomStep = 0.2;              // multiples of view
constexpr double kAimStep = 0.02;              // fraction of view per arrow press

void pauseOrResume() {
    if (initiatorindex < maxinitiators) return;  // cells still to choose
    if (runningRD == 0) {
        runningRD = 1;
        std::printf("R-D simulation running...\n");
    } else {
        runningRD = 0;
        std::printf("R-D simulation paused. Press 'p' to resume.\n");
    }
}

void quit() {
    freeStore();
    glutDestroyWindow(win);
    std::exit(0);
}

}  // namespace

void keyb(unsigned char key, int, int) {
    switch (key) {
    case 'a': yangle -= kTurn; break;
    case 'd': yangle += kTurn; break;
    case 'w': xangle -= kTurn; break;
    case 's': xangle += kTurn; break;
    case 'c': zangle -= kTurn; break;
    case 'z': zangle += kTurn; break;
    case '+':
    case '=': zoom = static_cast<float>(zoom - kZoomStep); break;
    case '-': zoom = static_cast<float>(zoom + kZoomStep); break;
    case 'r':
        xangle = yangle = zangle = 0.0f;
        atX = atY = 0.0f;
        zoom = 1.5f;
        break;
    case 'e': outputConc(); break;
    case ' ':
    case 'p': pauseOrResume(); break;
    case 'q':
    case 'Q': quit(); break;
    default: break;
    }
}

void special(int key, int, int) {
    const double step = static_cast<double>(view) * kAimStep;
    switch (key) {
    case GLUT_KEY_LEFT: atX = static_cast<float>(atX + step); break;
    case GLUT_KEY_UP: atY = static_cast<float>(atY - step); break;
    case GLUT_KEY_RIGHT: atX = static_cast<float>(atX - step); break;
    case GLUT_KEY_DOWN: atY = static_cast<float>(atY + step); break;
    default: break;
    }
}

void mouse(int button, int state, int x, int y) {
    if (runningRD != 0) return;
    if (state != GLUT_DOWN) return;
    const int cell = selectcell(x, y);
    // The table has ten slots whatever count was asked for.
    if (cell >= 0 && cell < nfaces && initiatorindex < maxinitiators &&
        initiatorindex < kInitiatorSlots) {
        if (button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON) {
            const bool white = button == GLUT_LEFT_BUTTON;
            std::printf("\tSetting cell %d as %s stripe initiator cell. Choose %d more...\n",
                        cell, white ? "white" : "black", maxinitiators - initiatorindex - 1);
            holdCell(cell, white);
        }
        glutPostRedisplay();
    }
    if (initiatorindex >= maxinitiators)
        std::printf("Stripe initiators set. Press the spacebar to begin R-D simulation...\n");
}
