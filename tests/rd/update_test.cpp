// The idle callback against a real window: a step only while running, a
// redraw request on every turn.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cstring>
#include <vector>

#include "meshgen.h"
#include "mesh/store.h"
#include "rd/rd.h"

namespace {

int displays = 0;

void countDisplay() {
    ++displays;
    glutSwapBuffers();
}

// Handles the window's pending events a few times over.
void pump() {
    for (int k = 0; k < 20; ++k) glutMainLoopEvent();
}

std::vector<float> levels() {
    std::vector<float> v;
    for (const float *a : {g1, g2, r, s1, s2, activator}) v.insert(v.end(), a, a + nfaces);
    return v;
}

void restoreLevels(const std::vector<float> &v) {
    int at = 0;
    for (float *a : {g1, g2, r, s1, s2, activator}) {
        std::memcpy(a, v.data() + at, sizeof(float) * nfaces);
        at += nfaces;
    }
}

TEST(Update, StepsOnlyWhileRunningAndAlwaysAsksForARedraw) {
    int argc = 1;
    char name[] = "update_test";
    char *argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(64, 64);
    glutCreateWindow("update");
    glutDisplayFunc(countDisplay);
    for (int k = 0; k < 200 && displays == 0; ++k) pump();  // until shown once
    ASSERT_GT(displays, 0);

    meshgen::torus(4, 4);
    setStart();
    maxinitiators = 0;
    const std::vector<float> start = levels();

    // Nothing asks for a redraw: none comes.
    displays = 0;
    pump();
    EXPECT_EQ(displays, 0);

    // Stopped: no step, yet a redraw on every turn.
    runningRD = 0;
    for (int turn = 1; turn <= 3; ++turn) {
        update();
        pump();
        EXPECT_EQ(displays, turn);
    }
    EXPECT_EQ(levels(), start);

    // Running: exactly one step per turn.
    runningRD = 1;
    update();
    pump();
    EXPECT_EQ(displays, 4);
    const std::vector<float> afterUpdate = levels();
    restoreLevels(start);
    updateConc();
    EXPECT_EQ(afterUpdate, levels());
    EXPECT_NE(afterUpdate, start);
}

}  // namespace
