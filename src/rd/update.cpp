// The idle callback of the window's event loop.
#include <GL/glut.h>

#include "rd/rd.h"

void update() {
    if (runningRD) updateConc();
    // A redraw on every idle turn, running or not, so a key's change of the
    // view shows at once.
    glutPostRedisplay();
}
