// Picking on small meshes of known geometry in a real window.
#include <cmath>
#include <string>

#include "glwindow.h"

using glwin::square;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const char *const kMiss = "\tNo cell found there. Try again (maybe zoom in first).\n";

// Window pixels from the centre to a point at height c in the plane z = 0,
// seen from the start camera (eye at 1.5 * view = 3).
int pixelsUp(float c) {
    return static_cast<int>(std::lround(winy / 2.0 * c / (3.0 * std::tan(20.0 * M_PI / 180.0))));
}

// Cell 0 lies behind cell 1, both covering the centre. Turned half round,
// cell 0 comes to the front. The nearest wins, not the lowest index or the
// first record.
TEST(Pick, VisibleCellWinsOverTheCellBehindIt) {
    glwin::open([] { glwin::loadCells({square(0, 0, -0.5f, 1, 0.5f), square(0, 0, 0.5f, 1, 0.5f)}); });
    const struct {
        float yangle;
        int cell;
    } cases[] = {{0, 1}, {180, 0}, {360, 1}};
    for (const auto &c : cases) {
        yangle = c.yangle;
        CaptureStdout();
        EXPECT_EQ(selectcell(winx / 2, winy / 2), c.cell) << "yangle " << c.yangle;
        EXPECT_EQ(GetCapturedStdout(), "");
    }
}

// Mouse y grows downwards: a press above the centre finds the upper cell, in
// square and in wide windows (the pick uses the recorded size and aspect).
TEST(Pick, WindowPositionsMapToTheCellsShownThere) {
    glwin::open([] {
        glwin::loadCells({square(0, 0.5f, 0, 0.3f, 0.5f), square(0, -0.5f, 0, 0.3f, 0.5f),
                          square(0.7f, 0, 0, 0.2f, 0.5f)});
    });
    const struct {
        int w, h;
    } sizes[] = {{250, 250}, {300, 200}, {160, 240}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        reshape(s.w, s.h);
        const int cx = winx / 2, cy = winy / 2;
        EXPECT_EQ(selectcell(cx, cy - pixelsUp(0.5f)), 0);
        EXPECT_EQ(selectcell(cx, cy + pixelsUp(0.5f)), 1);
        EXPECT_EQ(selectcell(cx + pixelsUp(0.7f), cy), 2);
    }
}

TEST(Pick, BackgroundGivesMinusOneWithTheMissMessage) {
    glwin::open([] { glwin::loadCells({square(0, 0, 0, 0.3f, 0.5f)}); });
    const struct {
        int x, y;
    } spots[] = {{2, 2}, {winx - 3, winy - 3}, {winx / 2, 10}};
    for (const auto &s : spots) {
        CaptureStdout();
        EXPECT_EQ(selectcell(s.x, s.y), -1);
        EXPECT_EQ(GetCapturedStdout(), kMiss);
    }
}

// Cells 1 and 2 are the same triangle in front of cell 0: the tie goes to 1.
TEST(Pick, EqualDepthGivesTheLowerIndex) {
    glwin::open([] {
        glwin::loadCells({square(0, 0, -0.2f, 1, 0.5f), square(0, 0, 0.3f, 1, 0.5f),
                          square(0, 0, 0.3f, 1, 0.5f)});
    });
    EXPECT_EQ(selectcell(winx / 2, winy / 2), 1);
}

// A stack of n cells under the press, the nearest last. 62 records fill the
// 250-word buffer; a 63rd overflows it and the pick gives up.
class PickStack : public testing::TestWithParam<int> {};

TEST_P(PickStack, SixtyTwoRecordsFitAndMoreGiveMinusOne) {
    const int n = GetParam();
    glwin::open([n] {
        std::vector<glwin::Tri> stack;
        for (int i = 0; i < n; ++i) stack.push_back(square(0, 0, -0.5f + i / 64.0f, 1, 0.5f));
        glwin::loadCells(stack);
    });
    CaptureStdout();
    const int got = selectcell(winx / 2, winy / 2);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(got, n <= 62 ? n - 1 : -1);
    EXPECT_EQ(out, n <= 62 ? "" : kMiss);
}

INSTANTIATE_TEST_SUITE_P(Pick, PickStack, testing::Values(61, 62, 63, 100));

// A pick restores the projection and viewport and draws nothing visible.
TEST(Pick, FrameAfterAPickLooksExactlyAsBefore) {
    glwin::open([] {
        glwin::loadCells({square(0, 0, 0, 1, 0.8f), square(0.4f, 0.2f, 0.2f, 0.5f, 255.0f),
                          square(-0.3f, -0.3f, 0.1f, 0.4f, 0.0f)});
    });
    reshape(300, 200);
    xangle = 30, yangle = -20, zangle = 10;
    const auto before = glwin::frame();
    CaptureStdout();
    selectcell(40, 60);
    selectcell(winx / 2, winy / 2);
    GetCapturedStdout();
    EXPECT_EQ(winx, 300);
    EXPECT_EQ(winy, 200);
    const auto after = glwin::frame();
    EXPECT_TRUE(before == after);
}

}  // namespace
