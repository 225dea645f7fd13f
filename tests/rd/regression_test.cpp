// A fixed run in random mode on a small torus, compared with the result of an
// independent calculation in exact rational arithmetic rounded as the model
// rounds (tests/rd/reference_pattern.py 6 5 600 torus6x5.ply, which wrote
// the two files under fixtures/).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "meshgen.h"
#include "mesh/store.h"
#include "proc.h"
#include "rd/rd.h"

namespace {

const std::string kFixtures = ZORVIK_RD_FIXTURES;

std::string hexBits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", b);
    return text;
}

TEST(Regression, RandomStripesOnATorusAfter600Steps) {
    meshgen::torus(6, 5);
    setStart();
    maxinitiators = 0;
    for (int k = 0; k < 600; ++k) updateConc();

    // Every species of every cell, bit for bit.
    std::string state;
    for (int i = 0; i < nfaces; ++i)
        state += hexBits(g1[i]) + " " + hexBits(g2[i]) + " " + hexBits(r[i]) + " " +
                 hexBits(s1[i]) + " " + hexBits(s2[i]) + "\n";
    EXPECT_EQ(state, testproc::slurp(kFixtures + "/torus6x5_600.state"));

    // The exported pattern.
    const std::string dir = testproc::tempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::FILE *in = std::fopen("console.in", "w");
    std::fputs("pattern.txt\n", in);
    std::fclose(in);
    ASSERT_NE(std::freopen("console.in", "r", stdin), nullptr);
    filename = "torus6x5.ply";
    plyHasNeighbs = plyHasNormals = 1;
    outputConc();
    const std::string expected = testproc::slurp(kFixtures + "/torus6x5_600.pattern");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testproc::slurp("pattern.txt"), expected);
}

}  // namespace
