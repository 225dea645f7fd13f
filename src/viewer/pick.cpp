// Cell picking: the scene drawn once more in selection mode under a 3 by 3
// pixel region, one name per cell, and the nearest hit taken.
#include "viewer/viewer.h"

#include <GL/glut.h>

#include <cstdio>

#include "mesh/store.h"
#include "viewer/camera.h"

namespace {
// Every record is four words (one name on the stack), so 250 words hold 62.
constexpr int kSelectWords = 250;
constexpr int kMaxRecords = kSelectWords / 4;
}  // namespace

int selectcell(int x, int y) {
    glSelectBuffer(kSelectWords, selectBuf);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(static_cast<GLuint>(-1));

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window y grows downwards, GL's upwards.
    gluPickMatrix(static_cast<double>(x), static_cast<double>(winy - y), 3.0, 3.0, vp);
    viewerPerspective(winx, winy);
    glViewport(0, 0, winx, winy);

    viewerCamera();
    for (int i = 0; i < nfaces; ++i) {
        glLoadName(static_cast<GLuint>(i));
        face3(i);
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    const int hits = glRenderMode(GL_RENDER);

    // A negative count means the buffer overflowed: too many cells there.
    if (hits <= 0) {
        std::printf("\tNo cell found there. Try again (maybe zoom in first).\n");
        return -1;
    }
    const int records = hits < kMaxRecords ? hits : kMaxRecords;
    unsigned int bestDepth = selectBuf[1];
    int best = static_cast<int>(selectBuf[3]);
    for (int k = 0; k < records; ++k) {
        // Strictly nearer only: records come by increasing cell index, so a
        // tie keeps the lower index.
        if (selectBuf[4 * k + 1] < bestDepth) {
            bestDepth = selectBuf[4 * k + 1];
            best = static_cast<int>(selectBuf[4 * k + 3]);
        }
    }
    return best;
}
