// A real window for in-process viewer tests: a freeglut window on the X server
// named by DISPLAY (the tests run under with-xvfb.sh), the drawing state and
// lighting as start-up leaves them, and a mesh put into the store by hand.
#ifndef ZORVIK_TESTS_GLWINDOW_H
#define ZORVIK_TESTS_GLWINDOW_H

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mesh/store.h"
#include "viewer/viewer.h"

namespace glwin {

struct Tri {
    std::array<float, 9> corners;  // three corners, x y z each
    float level;                   // the cell's activator
};

// A triangle in the plane z, centred on (cx, cy), big enough to cover the
// middle of the window from the start camera when `half` is 1.
inline Tri square(float cx, float cy, float z, float half, float level) {
    return {{cx - half, cy - half, z, cx + half, cy - half, z, cx, cy + half, z}, level};
}

// Puts the cells into the store: three vertices of their own per cell, every
// normal `n`, g1 and activator at the cell's level.
inline void loadCells(const std::vector<Tri> &cells, std::array<float, 3> n = {0, 0, 1}) {
    nfaces = static_cast<int>(cells.size());
    nvertices = 3 * nfaces;
    allocStore();
    for (int i = 0; i < nfaces; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int v = 3 * i + k;
            for (int d = 0; d < 3; ++d) {
                vertices[v][d] = cells[i].corners[3 * k + d];
                normals[v][d] = n[d];
            }
            faces[i][k] = v;
        }
        activator[i] = g1[i] = cells[i].level;
    }
}

// Lets pending window events (map, expose) pass so that a later redraw
// request is the only one left.
inline void settle() {
    for (int i = 0; i < 20; ++i) glutMainLoopEvent();
    glFinish();
}

inline int displayCalls = 0;
inline void countDisplay() { ++displayCalls; }

// Opens the window as the program does and runs the drawing set-up of
// start-up around the mesh load (here: `load`), then the first reshape.
template <typename Load>
void open(Load load, float extent = 2.0f) {
    int argc = 1;
    char name[] = "viewer-test";
    char *argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(winx, winy);
    glutInitWindowPosition(300, 200);
    win = glutCreateWindow("Quillmere");
    initDrawState();
    load();
    view = extent;
    initLighting();
    glutDisplayFunc(countDisplay);
    reshape(winx, winy);
    settle();
}

// Whether a redraw was requested since the last settle().
inline bool redrawRequested() {
    displayCalls = 0;
    glutMainLoopEvent();
    return displayCalls > 0;
}

using RGB = std::array<int, 3>;

// Reads back what the X server shows in the current window: winx by winy
// pixels, rows top first, three bytes each. The software renderer keeps no
// readable front buffer, so the screen itself is read.
std::vector<unsigned char> screenPixels();

// Draws a frame and reads back what the window shows after the buffer swap.
inline std::vector<unsigned char> frame() {
    display();
    return screenPixels();
}

// The pixel at window position (x, y), y counted from the top as the mouse is.
inline RGB at(const std::vector<unsigned char> &px, int x, int y) {
    const size_t o = (static_cast<size_t>(y) * winx + x) * 3;
    return {px[o], px[o + 1], px[o + 2]};
}

}  // namespace glwin

#endif
