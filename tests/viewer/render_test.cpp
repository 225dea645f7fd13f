// Rendering read back from a real window: background, grey levels, the light
// fixed to the viewer, and the window size bookkeeping.
#include <cmath>

#include "glwindow.h"

using glwin::at;
using glwin::frame;
using glwin::RGB;

namespace {

bool isBackground(RGB c) { return c[0] == 0 && c[1] == 0 && (c[2] == 127 || c[2] == 128); }

TEST(Render, MeshWithoutCellsShowsOnlyTheDarkBlueBackground) {
    glwin::open([] { glwin::loadCells({}); });
    const auto px = frame();
    for (int y = 0; y < winy; y += 7)
        for (int x = 0; x < winx; x += 7) ASSERT_TRUE(isBackground(at(px, x, y))) << x << "," << y;
}

// A white initiator (255) saturates whatever the light; a black one (0)
// reflects nothing. Both cells face away from the light, so only the ambient
// terms light them.
TEST(Render, WhiteAndBlackInitiatorLevels) {
    glwin::open([] {
        glwin::loadCells({glwin::square(-0.5f, 0, 0, 0.45f, 255.0f),
                          glwin::square(0.5f, 0, 0, 0.45f, 0.0f)});
    });
    const auto px = frame();
    const int third = winx / 3, mid = winy / 2;
    EXPECT_EQ(at(px, third - 20, mid), (RGB{255, 255, 255}));
    EXPECT_EQ(at(px, 2 * third + 20, mid), (RGB{0, 0, 0}));
    EXPECT_TRUE(isBackground(at(px, 3, 3)));
}

// The light shines along (1, 1, 1) in eye space, whatever the object's turn.
// One mid-grey cell with normals (0, 0, 1): facing the viewer it is lit by
// the ambient terms only (0.5 * (0.2 + 0.1) = 0.15); turned half round about
// x or y its normal points to -z, towards the light, and gains the diffuse
// term 0.5 / sqrt(3). Were the light turning with the object, all three would
// look alike.
TEST(Render, LightStaysFixedToTheViewerWhileTheObjectTurns) {
    glwin::open([] { glwin::loadCells({{{-1, -1, 0, 1, -1, 0, 0, 1, 0}, 0.5f}}); });
    struct Case {
        float x, y, z;
        double expected;
    } cases[] = {
        {0, 0, 0, 0.15},
        {180, 0, 0, 0.15 + 0.5 / std::sqrt(3.0)},
        {0, 180, 0, 0.15 + 0.5 / std::sqrt(3.0)},
        {0, 0, 90, 0.15},  // a turn about the line of sight keeps the normal
    };
    for (const Case &c : cases) {
        xangle = c.x, yangle = c.y, zangle = c.z;
        const RGB got = at(frame(), winx / 2, winy / 2);
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expected * 255.0, 2.5);
    }
}

// The eye sits at zoom * view on the z axis: halving zoom doubles the cell's
// size on screen. The aim point moves the camera, not the eye.
TEST(Render, ZoomAndAimMoveTheCamera) {
    glwin::open([] { glwin::loadCells({glwin::square(0, 0, 0, 0.1f, 255.0f)}); });
    auto width = [] {
        const auto px = frame();
        int n = 0;
        for (int x = 0; x < winx; ++x) n += at(px, x, winy / 2)[0] == 255;
        return n;
    };
    const int far = width();
    zoom = 0.75f;
    const int near = width();
    EXPECT_GT(far, 5);
    EXPECT_NEAR(near, 2 * far, 2);
    // Looking 0.2 to the right from 3 away moves the object about 23 pixels
    // to the left of the centre.
    zoom = 1.5f;
    atX = 0.2f;
    const auto px = frame();
    EXPECT_TRUE(isBackground(at(px, winx / 2, winy / 2)));
    EXPECT_EQ(at(px, winx / 2 - 23, winy / 2)[0], 255);
    EXPECT_TRUE(isBackground(at(px, winx / 2 - 45, winy / 2)));
}

TEST(Render, ReshapeRecordsSizeViewportAndAspect) {
    glwin::open([] { glwin::loadCells({}); });
    struct Case {
        int w, h;
        double aspect;
    } cases[] = {{200, 120, 200.0 / 120.0}, {250, 250, 1.0}, {300, 0, 300.0}, {1, 400, 1.0 / 400.0}};
    const double cot20 = 1.0 / std::tan(20.0 * M_PI / 180.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        reshape(c.w, c.h);
        EXPECT_EQ(winx, c.w);
        EXPECT_EQ(winy, c.h);
        EXPECT_EQ(vp[0], 0);
        EXPECT_EQ(vp[1], 0);
        EXPECT_EQ(vp[2], c.w);
        EXPECT_EQ(vp[3], c.h);
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(m[5], cot20, 1e-6);
        EXPECT_NEAR(m[0], cot20 / c.aspect, 1e-6 * cot20 / c.aspect);
    }
}

}  // namespace
