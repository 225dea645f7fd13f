// The keyboard, arrow keys and mouse, called as the window system calls them.
#include <unistd.h>

#include <cmath>

#include <string>

#include "glwindow.h"
#include "rd/rd.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A snapshot of the six globals that place the view. The defaulted comparison is exact on each
// float, so an expected value has to be computed with the same roundings as the code under test.
struct View {
    float x, y, z, zoom, atX, atY;
    bool operator==(const View &) const = default;
};
// Lets a failed comparison print the six values instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const View &v) {
    return o << v.x << " " << v.y << " " << v.z << " zoom " << v.zoom << " at " << v.atX << " "
             << v.atY;
}
// The braces fill View in member order, so this list, setView and the struct must keep the same
// order.
View current() { return {xangle, yangle, zangle, zoom, atX, atY}; }
void setView(View v) {
    xangle = v.x, yangle = v.y, zangle = v.z, zoom = v.zoom, atX = v.atX, atY = v.atY;
}

// What a key does from a view that is not the start view, so that a key
// touching the wrong variable shows.
TEST(Keys, EachKeyChangesItsOwnPartOfTheView) {
    // Six different non-zero values, so a change to the wrong variable, or a value written to the
    // wrong place, fails the comparison.
    const View from{5, 15, 25, 1.5f, 0.25f, -0.5f};
    // The zoom rows subtract or add 0.2 as a double and round once to float, because 0.2f could
    // differ in the last bit. The 'r' row begins with zoom already at its start value of 1.5, so a
    // zoom that really has to move back is left to the reset test below.
    const struct {
        unsigned char key;
        View to;
    } cases[] = {
        {'a', {5, 5, 25, 1.5f, 0.25f, -0.5f}},
        {'d', {5, 25, 25, 1.5f, 0.25f, -0.5f}},
        {'w', {-5, 15, 25, 1.5f, 0.25f, -0.5f}},
        {'s', {15, 15, 25, 1.5f, 0.25f, -0.5f}},
        {'c', {5, 15, 15, 1.5f, 0.25f, -0.5f}},
        {'z', {5, 15, 35, 1.5f, 0.25f, -0.5f}},
        {'+', {5, 15, 25, static_cast<float>(1.5f - 0.2), 0.25f, -0.5f}},
        {'=', {5, 15, 25, static_cast<float>(1.5f - 0.2), 0.25f, -0.5f}},
        {'-', {5, 15, 25, static_cast<float>(1.5f + 0.2), 0.25f, -0.5f}},
        {'r', {0, 0, 0, 1.5f, 0, 0}},
        // Upper case (but Q) and unlisted keys do nothing.
        {'A', from}, {'D', from}, {'W', from}, {'S', from}, {'C', from}, {'Z', from},
        {'R', from}, {'E', from}, {'P', from}, {'x', from}, {'1', from}, {255, from},
    };
    maxinitiators = 3;  // choosing, so the pause keys would do nothing either
    for (const auto &c : cases) {
        setView(from);
        CaptureStdout();
        keyb(c.key, 17, 23);
        // The cast prints the key as a number, which stays readable for codes such as 255.
        EXPECT_EQ(GetCapturedStdout(), "") << "key " << int(c.key);
        EXPECT_EQ(current(), c.to) << "key " << int(c.key);
        // runningRD is not set in this test, so the check relies on it being 0 when the test
        // starts.
        EXPECT_EQ(runningRD, 0);
    }
}

TEST(Keys, ZoomAndAnglesAreNeitherWrappedNorBounded) {
    // Eight steps of 0.2 take zoom from 1.5 to about -0.1, past zero. The test sets no view first,
    // so it needs the start view to be in place.
    for (int i = 0; i < 8; ++i) keyb('+', 0, 0);
    float expected = 1.5f;
    // Rounds to float after every step, as a float variable does. Subtracting 1.6 in one go could
    // end on a neighbouring float and fail the exact comparison.
    for (int i = 0; i < 8; ++i) expected = static_cast<float>(expected - 0.2);
    EXPECT_EQ(zoom, expected);
    EXPECT_LT(zoom, 0.0f);
    // 37 steps of 10 degrees make 370, a value that float holds exactly and that wrapping would
    // turn into 10.
    for (int i = 0; i < 37; ++i) keyb('d', 0, 0);
    EXPECT_EQ(yangle, 370.0f);
}

TEST(Keys, ArrowsAimByAFiftiethOfTheExtent) {
    view = 2.5f;
    // With view at 2.5 a step is 0.05. The product is formed in double and rounded once, to match
    // exactly.
    const float step = static_cast<float>(2.5f * 0.02);
    const struct {
        int key;
        float atX, atY;
    } cases[] = {
        {GLUT_KEY_LEFT, step, 0}, {GLUT_KEY_UP, 0, -step}, {GLUT_KEY_RIGHT, -step, 0},
        {GLUT_KEY_DOWN, 0, step}, {GLUT_KEY_F1, 0, 0},     {GLUT_KEY_HOME, 0, 0},
    };
    for (const auto &c : cases) {
        // Starts each key from zero, so that steps do not add up across the cases.
        atX = atY = 0;
        special(c.key, 0, 0);
        EXPECT_EQ(atX, c.atX) << c.key;
        EXPECT_EQ(atY, c.atY) << c.key;
        // The aim is compared with itself here; what this line checks is that the angles and zoom
        // stay at their start values.
        EXPECT_EQ(current(), (View{0, 0, 0, 1.5f, atX, atY}));
    }
    // Left then right comes back up to float rounding.
    atX = 0.3f;
    special(GLUT_KEY_LEFT, 0, 0);
    special(GLUT_KEY_RIGHT, 0, 0);
    // Neighbouring floats around 0.3 lie about 2.98e-8 apart, so the tolerance allows an error of
    // one such step.
    EXPECT_NEAR(atX, 0.3f, 3e-8);
}

TEST(Keys, ResetRestoresTheStartViewAndNothingElse) {
    view = 3.0f;
    maxinitiators = 0;
    runningRD = 1;
    // These leave the angles at 10, -20 and 10 and zoom near 1.7. The arrows then move the aim to
    // about 0.06 and -0.12, so every part of the view has something to restore.
    for (unsigned char k : {'a', 'a', 's', 'z', '+', '-', '-'}) keyb(k, 0, 0);
    for (int k : {GLUT_KEY_LEFT, GLUT_KEY_UP, GLUT_KEY_UP}) special(k, 0, 0);
    // Stops the test if the keys changed nothing, since the reset check would then pass without
    // proving anything.
    ASSERT_NE(current(), (View{0, 0, 0, 1.5f, 0, 0}));
    keyb('r', 0, 0);
    EXPECT_EQ(current(), (View{0, 0, 0, 1.5f, 0, 0}));
    EXPECT_EQ(runningRD, 1);
    EXPECT_EQ(winx, 250);
}

// Space and 'p' alike: nothing while cells remain to be chosen, else flip.
TEST(Keys, PauseAndResume) {
    const std::string run = "R-D simulation running...\n";
    const std::string pause = "R-D simulation paused. Press 'p' to resume.\n";
    // The flip depends on index >= max, not on equality: 3 of 2 and 0 of -3 both start the run,
    // while 1 of 2 leaves it stopped and prints nothing.
    const struct {
        int index, max, running;
        int after;
        std::string out;
    } cases[] = {
        {0, 2, 0, 0, ""},      {1, 2, 0, 0, ""},      {2, 2, 0, 1, run},
        {2, 2, 1, 0, pause},   {0, 0, 1, 0, pause},   {0, 0, 0, 1, run},
        {0, -3, 0, 1, run},    {3, 2, 0, 1, run},     {0, 10, 0, 0, ""},
    };
    for (unsigned char key : {' ', 'p'})
        for (const auto &c : cases) {
            initiatorindex = c.index, maxinitiators = c.max, runningRD = c.running;
            CaptureStdout();
            keyb(key, 0, 0);
            EXPECT_EQ(GetCapturedStdout(), c.out) << key << " " << c.index << "/" << c.max;
            EXPECT_EQ(runningRD, c.after) << key << " " << c.index << "/" << c.max;
        }
}

// Quit releases the store, closes the window and ends with status 0, in
// every state. (The messages go to standard error here so that the death
// test can see them.)
class Quit : public testing::TestWithParam<unsigned char> {};
TEST_P(Quit, FreesTheStoreAndExitsWithZero) {
    // The threadsafe style runs the test binary again for the child, so the window is opened in a
    // fresh process and not in a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const unsigned char key = GetParam();
    EXPECT_EXIT(
        {
            glwin::open([] { glwin::loadCells({glwin::square(0, 0, 0, 1, 0.5f)}); });
            runningRD = 1;
            dup2(2, 1);
            keyb(key, 0, 0);
        },
        testing::ExitedWithCode(0), "Freeing memory\nAll done.\n");
}
INSTANTIATE_TEST_SUITE_P(Keys, Quit, testing::Values('q', 'Q'));

// The mouse: cell 0 left of the centre, cell 1 right of it.
class Mouse : public testing::Test {
  protected:
    void SetUp() override {
        glwin::open([] {
            glwin::loadCells({glwin::square(-0.5f, 0, 0, 0.4f, 0.75f),
                              glwin::square(0.5f, 0, 0, 0.4f, 0.75f)});
        });
        // Turns the distance 0.5 into pixels for a view with a half-angle of 20 degrees from 3
        // units away. Half the visible width is 3 * tan(20°), about 1.092, so a winx of 250 gives
        // 125 * 0.5 / 1.092, cut to 57, and the cells are pressed at x 68 and 182.
        off = static_cast<int>(winx / 2 * 0.5 / (3.0 * std::tan(20.0 * M_PI / 180.0)));
    }
    int off = 0;
    int x0() const { return winx / 2 - off; }
    int x1() const { return winx / 2 + off; }
};

// A whole choosing session for two cells, step by step.
TEST_F(Mouse, ChoosingTwoInitiatorsThenRunning) {
    maxinitiators = 2;
    runningRD = 0;
    const std::string closing =
        "Stripe initiators set. Press the spacebar to begin R-D simulation...\n";
    const std::string miss = "\tNo cell found there. Try again (maybe zoom in first).\n";
    const int y = winy / 2;
    // The rows form one session and cannot be reordered: index is the running total after each
    // step, and the "more" count is 2 minus that total. Once both are chosen, a press while
    // stopped repeats the closing line, after the miss message if it hit no cell.
    const struct {
        const char *what;
        int button, state, x;  // button -1: the space key instead
        std::string out;
        int index;
        bool redraw;
    } steps[] = {
        {"release over a cell", GLUT_LEFT_BUTTON, GLUT_UP, x1(), "", 0, false},
        {"left press", GLUT_LEFT_BUTTON, GLUT_DOWN, x1(),
         "\tSetting cell 1 as white stripe initiator cell. Choose 1 more...\n", 1, true},
        {"middle press", GLUT_MIDDLE_BUTTON, GLUT_DOWN, x0(), "", 1, true},
        {"press on the background", GLUT_LEFT_BUTTON, GLUT_DOWN, 3, miss, 1, false},
        {"space before the last choice", -1, 0, 0, "", 1, false},
        {"right press, the last", GLUT_RIGHT_BUTTON, GLUT_DOWN, x0(),
         "\tSetting cell 0 as black stripe initiator cell. Choose 0 more...\n" + closing, 2, true},
        {"press when all are chosen", GLUT_LEFT_BUTTON, GLUT_DOWN, x1(), closing, 2, false},
        {"miss when all are chosen", GLUT_LEFT_BUTTON, GLUT_DOWN, 3, miss + closing, 2, false},
        {"space", -1, 0, 0, "R-D simulation running...\n", 2, false},
        {"press while running", GLUT_LEFT_BUTTON, GLUT_DOWN, x1(), "", 2, false},
        {"right press while running", GLUT_RIGHT_BUTTON, GLUT_DOWN, x0(), "", 2, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        // Without this, a redraw requested by one step could still be pending and be counted for
        // the next, which may expect none.
        glwin::settle();
        CaptureStdout();
        if (s.button < 0)
            keyb(' ', 0, 0);
        else
            mouse(s.button, s.state, s.x, y);
        EXPECT_EQ(GetCapturedStdout(), s.out);
        EXPECT_EQ(initiatorindex, s.index);
        EXPECT_EQ(glwin::redrawRequested(), s.redraw);
    }
    // Slots are filled in the order of choice, not by cell number: cell 1 was pressed first.
    EXPECT_EQ(initiators[0], 1);
    EXPECT_EQ(initiators[1], 0);
    EXPECT_EQ(initiators[2], 0);
    // White sets the level to 255 and black to 0, in both g1 and activator, replacing the 0.75 the
    // cells were loaded with.
    EXPECT_EQ(g1[1], 255.0f);
    EXPECT_EQ(activator[1], 255.0f);
    EXPECT_EQ(g1[0], 0.0f);
    EXPECT_EQ(activator[0], 0.0f);
    EXPECT_EQ(runningRD, 1);
}

// The same cell twice takes two slots; the last choice sets its level.
TEST_F(Mouse, ACellChosenTwiceTakesTwoSlots) {
    maxinitiators = 3;
    runningRD = 0;
    CaptureStdout();
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x0(), winy / 2);
    mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, x0(), winy / 2);
    EXPECT_EQ(GetCapturedStdout(),
              "\tSetting cell 0 as white stripe initiator cell. Choose 2 more...\n"
              "\tSetting cell 0 as black stripe initiator cell. Choose 1 more...\n");
    // The count is what proves that a second slot was used, because the 0 expected in
    // initiators[1] could also be an untouched entry.
    EXPECT_EQ(initiatorindex, 2);
    EXPECT_EQ(initiators[0], 0);
    EXPECT_EQ(initiators[1], 0);
    EXPECT_EQ(g1[0], 0.0f);
    // The cell that was not chosen keeps the level it was loaded with.
    EXPECT_EQ(g1[1], 0.75f);
}

// However large the requested count, nothing is stored past the ten slots.
TEST_F(Mouse, NoChoiceIsStoredBeyondTheTable) {
    // With 10 chosen of 12, the requested count alone would still allow a choice, so only the
    // limit of the table can stop this press. No closing line is expected either, as 10 is below
    // 12.
    maxinitiators = 12;
    initiatorindex = 10;
    runningRD = 0;
    CaptureStdout();
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x1(), winy / 2);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(initiatorindex, 10);
    // The refused press must leave the level of the cell alone too, not just the table.
    EXPECT_EQ(g1[1], 0.75f);
}

}  // namespace
