// The stripe model on meshes built directly in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "meshgen.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "rd/threads.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// The generator's sequence, computed here on its own.
struct Lcg {
    std::uint32_t state = 1;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Every per-cell array of the model, copied out of the store.
struct State {
    std::vector<float> BETA, g1, g2, r, s1, s2, activator;
};

std::vector<float> copy(const float *a) { return std::vector<float>(a, a + nfaces); }

State snapshot() {
    return {copy(BETA), copy(g1), copy(g2), copy(r), copy(s1), copy(s2), copy(activator)};
}

void restore(const State &s) {
    std::copy(s.BETA.begin(), s.BETA.end(), BETA);
    std::copy(s.g1.begin(), s.g1.end(), g1);
    std::copy(s.g2.begin(), s.g2.end(), g2);
    std::copy(s.r.begin(), s.r.end(), r);
    std::copy(s.s1.begin(), s.s1.end(), s1);
    std::copy(s.s2.begin(), s.s2.end(), s2);
    std::copy(s.activator.begin(), s.activator.end(), activator);
}

// Number of cells where two states differ in any bit of any species.
int differingCells(const State &a, const State &b) {
    int n = 0;
    for (std::size_t i = 0; i < a.g1.size(); ++i)
        n += bits(a.g1[i]) != bits(b.g1[i]) || bits(a.g2[i]) != bits(b.g2[i]) ||
             bits(a.r[i]) != bits(b.r[i]) || bits(a.s1[i]) != bits(b.s1[i]) ||
             bits(a.s2[i]) != bits(b.s2[i]) || bits(a.activator[i]) != bits(b.activator[i]);
    return n;
}

void steps(int n) {
    for (int k = 0; k < n; ++k) updateConc();
}

void expectActivatorIsG1() {
    for (int i = 0; i < nfaces; ++i) ASSERT_EQ(bits(activator[i]), bits(g1[i])) << "cell " << i;
}

TEST(Generator, FirstDrawsAndOneDrawPerCellInSetStart) {
    const int first[] = {41, 18467, 6334, 26500, 19169};
    for (int v : first) EXPECT_EQ(zrand(), v);
    // setStart takes exactly one draw per cell: the next draw is the one after.
    meshgen::torus(3, 4);
    setStart();
    Lcg lcg;
    for (int k = 0; k < 5 + nfaces; ++k) lcg.next();
    EXPECT_EQ(zrand(), lcg.next());
}

TEST(SetStart, DefaultParametersGiveTheSteadyStateAndDerivedRates) {
    meshgen::torus(3, 4);
    setStart();
    for (int i = 0; i < nfaces; ++i) {
        EXPECT_EQ(g1[i], 0.75f);
        EXPECT_EQ(g2[i], 0.75f);
        EXPECT_EQ(s1[i], 0.75f);
        EXPECT_EQ(s2[i], 0.75f);
        EXPECT_EQ(r[i], 0.140625f);
        EXPECT_EQ(activator[i], 0.75f);
    }
    EXPECT_EQ(kg, -0.19f);
    EXPECT_EQ(kr, -0.06f);
    EXPECT_EQ(ks, -0.64f);
}

TEST(SetStart, BetaAtTheEdgesOfTheDraw) {
    // Find where the sequence first draws 0, 16384 and 32767, and give the
    // store that many cells (setStart needs no neighbours).
    Lcg lcg;
    int at0 = -1, atHalf = -1, atTop = -1;
    for (int k = 0; at0 < 0 || atHalf < 0 || atTop < 0; ++k) {
        const int v = lcg.next();
        if (v == 0 && at0 < 0) at0 = k;
        if (v == 16384 && atHalf < 0) atHalf = k;
        if (v == 32767 && atTop < 0) atTop = k;
    }
    nfaces = std::max({at0, atHalf, atTop}) + 1;
    allocStore();
    setStart();
    EXPECT_EQ(BETA[at0], 0.99f);
    EXPECT_EQ(BETA[atHalf], 1.0f);
    EXPECT_EQ(BETA[atTop], 1.0099994f);
    for (int i = 0; i < nfaces; ++i) {
        ASSERT_GE(BETA[i], 0.99f) << "cell " << i;
        ASSERT_LT(BETA[i], 1.01f) << "cell " << i;
    }
}

// Expected bits from an exact rational calculation rounded as the model rounds
// (tests/rd/reference_pattern.py's arithmetic): g1 = p2 / (p1 + p1) and
// r = g1 * 0.02 * g1 * g1 / p2 with 0.02 the double nearest 0.02; taking the
// float nearest 0.02 instead gives an r one bit lower.
TEST(SetStart, OtherParametersMatchTheExactCalculation) {
    p1 = 0.056f;
    p2 = 0.061f;
    meshgen::torus(3, 3);
    setStart();
    EXPECT_EQ(bits(g1[0]), 0x3f0b6db7u);
    EXPECT_EQ(bits(r[0]), 0x3d58f7cbu);
    EXPECT_EQ(bits(r[nfaces - 1]), 0x3d58f7cbu);
}

// The four cells of a tetrahedron, each the neighbour of the other three.
void tetrahedron() {
    nvertices = 4;
    nfaces = 4;
    allocStore();
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            neighbours[i][k] = (i + 1 + k) % 4;
            diffusion[i][k] = 1.0f;
        }
}

// ds1 = s1 * ks + Ds * N(s1) + p3 * g1 where the first two terms sum to a
// midpoint between two floats and the last is a tiny push away from zero:
// kept in extended precision it decides the rounding (0xbdcccccd); a double
// sum would lose it and round the tie to even (0xbdcccccc).
TEST(Step, RatesKeepTheExtendedPrecisionUntilStored) {
    tetrahedron();
    setStart();
    maxinitiators = 0;
    for (int i = 0; i < 4; ++i) s1[i] = 0.0f;
    s1[0] = 0.15625f;
    g1[0] = -std::ldexp(1.0f, -60);
    updateConc();
    EXPECT_EQ(bits(ds1[0]), 0xbdcccccdu);
}

TEST(Step, HomogeneousFieldStaysHomogeneous) {
    for (bool unit : {true, false}) {
        SCOPED_TRACE(unit ? "weights 1, 1, 1" : "weights 1.25, 1, 0.75");
        if (nfaces > 0) freeStore();
        meshgen::torus(4, 5, unit);
        setStart();
        std::fill(BETA, BETA + nfaces, 1.0f);
        maxinitiators = 0;
        updateConc();
        for (int i = 0; i < nfaces; ++i)
            for (const float *rate : {dg1, dg2, dr, ds1, ds2})
                ASSERT_LE(std::fabs(rate[i]), 2e-8f) << "cell " << i;
        steps(50);
        for (int i = 1; i < nfaces; ++i)
            for (const float *x : {g1, g2, r, s1, s2})
                ASSERT_EQ(bits(x[i]), bits(x[0])) << "cell " << i;
    }
}

// The same mesh with its cells numbered in another order: every cell, after
// the same steps, must end with the same bits.
TEST(Step, ResultDoesNotDependOnTheOrderOfCells) {
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode == 0 ? "random mode" : "selection mode");
        if (nfaces > 0) freeStore();
        meshgen::torus(6, 5);
        setStart();
        maxinitiators = mode;
        const int chosen[3] = {7, 30, 51};
        for (int k = 0; k < 3; ++k) initiators[k] = chosen[k];
        g1[7] = activator[7] = 255;
        g1[30] = activator[30] = 0;
        const State start = snapshot();
        std::vector<std::array<int, 3>> nb0(nfaces);
        std::vector<std::array<float, 3>> w0(nfaces);
        for (int i = 0; i < nfaces; ++i)
            for (int k = 0; k < 3; ++k) nb0[i][k] = neighbours[i][k], w0[i][k] = diffusion[i][k];
        steps(40);
        const State plain = snapshot();

        // Cell i becomes cell perm[i]: reversed, with neighbour slots rotated.
        const int n = nfaces;
        std::vector<int> perm(n);
        for (int i = 0; i < n; ++i) perm[i] = n - 1 - i;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                neighbours[perm[i]][(k + 1) % 3] = perm[nb0[i][k]];
                diffusion[perm[i]][(k + 1) % 3] = w0[i][k];
            }
        State moved = start;
        for (std::vector<float> State::*a : {&State::BETA, &State::g1, &State::g2, &State::r,
                                             &State::s1, &State::s2, &State::activator})
            for (int i = 0; i < n; ++i) (moved.*a)[perm[i]] = (start.*a)[i];
        restore(moved);
        for (int k = 0; k < 3; ++k) initiators[k] = perm[chosen[k]];
        steps(40);
        const State after = snapshot();
        State back = after;
        for (std::vector<float> State::*a : {&State::BETA, &State::g1, &State::g2, &State::r,
                                             &State::s1, &State::s2, &State::activator})
            for (int i = 0; i < n; ++i) (back.*a)[i] = (after.*a)[perm[i]];
        EXPECT_EQ(differingCells(plain, back), 0);
        EXPECT_GT(differingCells(plain, start), 0);  // the steps did change the field
    }
}

// Activator weights serve g1 and g2, the weights s1 and s2: one directed step
// gives the g1, g2 and r of an undirected step with the activator weights and
// the s1 and s2 of one with the weights. Equal tables give the undirected
// step's bits.
TEST(Step, ActivatorWeightsServeTheActivatorsOnly) {
    meshgen::torus(6, 5);
    setStart();
    maxinitiators = 0;
    steps(30);  // levels that differ from cell to cell
    const State start = snapshot();
    std::vector<std::array<float, 3>> w(nfaces), turned(nfaces);
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            w[i][k] = diffusion[i][k];
            turned[i][k] = diffusion[i][(k + 1) % 3];
        }
    auto setWeights = [](float (*table)[3], const std::vector<std::array<float, 3>> &from) {
        for (int i = 0; i < nfaces; ++i)
            for (int k = 0; k < 3; ++k) table[i][k] = from[i][k];
    };

    updateConc();
    const State plain = snapshot();
    restore(start);
    setWeights(diffusion, turned);
    updateConc();
    const State withTurned = snapshot();
    ASSERT_GT(differingCells(plain, withTurned), 0);

    restore(start);
    setWeights(diffusion, w);
    allocGDiffusion();
    setWeights(gdiffusion, turned);
    updateConc();
    const State directed = snapshot();
    for (int i = 0; i < nfaces; ++i) {
        ASSERT_EQ(bits(directed.g1[i]), bits(withTurned.g1[i])) << "cell " << i;
        ASSERT_EQ(bits(directed.g2[i]), bits(withTurned.g2[i])) << "cell " << i;
        ASSERT_EQ(bits(directed.r[i]), bits(withTurned.r[i])) << "cell " << i;
        ASSERT_EQ(bits(directed.s1[i]), bits(plain.s1[i])) << "cell " << i;
        ASSERT_EQ(bits(directed.s2[i]), bits(plain.s2[i])) << "cell " << i;
    }

    restore(start);
    setWeights(gdiffusion, w);
    updateConc();
    EXPECT_EQ(differingCells(snapshot(), plain), 0);
}

TEST(Step, ActivatorIsG1AfterEveryStep) {
    meshgen::torus(5, 4);
    setStart();
    maxinitiators = 0;
    for (int k = 0; k < 30; ++k) {
        updateConc();
        ASSERT_NO_FATAL_FAILURE(expectActivatorIsG1()) << "step " << k + 1;
    }
}

// Cells 5 (white, entered twice) and 20 (black) are held; cell 9, in the table
// beyond the count, is not.
TEST(Step, InitiatorCellsAreHeldWhileTheirNeighboursTakeThemUp) {
    meshgen::torus(4, 4);
    setStart();
    maxinitiators = 3;
    initiators[0] = 5, initiators[1] = 20, initiators[2] = 5, initiators[3] = 9;
    initiatorindex = 3;
    g1[5] = activator[5] = 255;
    g1[20] = activator[20] = 0;
    const State start = snapshot();
    updateConc();
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(g1[neighbours[5][k]], 0.75f) << "neighbour " << k << " of the white cell";
        EXPECT_LT(g1[neighbours[20][k]], 0.75f) << "neighbour " << k << " of the black cell";
    }
    const float *live[] = {g1, g2, r, s1, s2, activator};
    const std::vector<float> *held[] = {&start.g1, &start.g2, &start.r,
                                        &start.s1, &start.s2, &start.activator};
    for (int step = 1; step <= 40; ++step) {
        for (int c : {5, 20})
            for (int a = 0; a < 6; ++a)
                ASSERT_EQ(bits(live[a][c]), bits((*held[a])[c]))
                    << "cell " << c << " array " << a << " step " << step;
        ASSERT_NO_FATAL_FAILURE(expectActivatorIsG1()) << "step " << step;
        updateConc();
    }
    EXPECT_NE(g1[9], start.g1[9]);
    EXPECT_NE(r[9], start.r[9]);
}

// Random mode is any count of 0 or less: BETA applies and no cell is held,
// although the table's entries all name cell 0.
TEST(Step, NegativeCountBehavesAsZero) {
    meshgen::torus(4, 3);
    setStart();
    const State start = snapshot();
    maxinitiators = 0;
    steps(10);
    const State zero = snapshot();
    EXPECT_NE(bits(zero.g1[0]), bits(start.g1[0]));
    for (int count : {-1, -3, INT_MIN}) {
        restore(start);
        maxinitiators = count;
        steps(10);
        EXPECT_EQ(differingCells(snapshot(), zero), 0) << "count " << count;
    }
}

// BETA modulates the first activator in random mode only.
TEST(Step, BetaActsInRandomModeOnly) {
    meshgen::torus(4, 3);
    setStart();
    initiators[0] = 2;
    g1[2] = activator[2] = 255;
    const State start = snapshot();
    for (int count : {0, 1}) {
        SCOPED_TRACE(count == 0 ? "random mode" : "selection mode");
        maxinitiators = count;
        restore(start);
        steps(5);
        const State withBeta = snapshot();
        restore(start);
        for (int i = 0; i < nfaces; ++i) BETA[i] = 1.0f + 0.25f * static_cast<float>(i % 3);
        steps(5);
        if (count == 0)
            EXPECT_GT(differingCells(snapshot(), withBeta), 0);
        else
            EXPECT_EQ(differingCells(snapshot(), withBeta), 0);
    }
}

// A count above the table's ten entries holds the ten and reads no further.
TEST(Step, CountAboveTenScansTheTenEntries) {
    meshgen::torus(5, 5);
    setStart();
    for (int k = 0; k < 10; ++k) initiators[k] = 3 * k + 1;
    const State start = snapshot();
    maxinitiators = 10;
    steps(8);
    const State ten = snapshot();
    for (int k = 0; k < 10; ++k) EXPECT_EQ(ten.g1[3 * k + 1], 0.75f);
    for (int count : {11, 1000, INT_MAX}) {
        restore(start);
        maxinitiators = count;
        steps(8);
        EXPECT_EQ(differingCells(snapshot(), ten), 0) << "count " << count;
    }
}

TEST(Step, NoCellsDoNothing) {
    // An empty store, and one whose arrays were never allocated at all.
    for (bool allocated : {true, false}) {
        nfaces = 0;
        if (allocated) allocStore();
        setStart();
        updateConc();
        maxinitiators = 0;
        updateConc();
    }
    EXPECT_EQ(zrand(), 41);  // setStart drew nothing
}

#ifdef _OPENMP
// A mesh large enough to be shared among threads gives the same bits on any
// number of them.
TEST(Step, SameBitsOnOneThreadAndOnTwo) {
    for (int count : {0, 2, -1}) {
        SCOPED_TRACE(count == 0 ? "random mode" : count > 0 ? "selection mode" : "directed");
        if (nfaces > 0) freeStore();
        meshgen::torus(100, 60);
        if (count < 0) {
            // Activator weights that differ from the weights.
            allocGDiffusion();
            for (int i = 0; i < nfaces; ++i)
                for (int k = 0; k < 3; ++k) gdiffusion[i][k] = diffusion[i][(k + 1) % 3];
        }
        setStart();
        maxinitiators = count;
        initiators[0] = 4321, initiators[1] = 9000;
        g1[4321] = activator[4321] = 255;
        g1[9000] = activator[9000] = 0;
        const State start = snapshot();
        setStepThreads(1);
        steps(25);
        const State one = snapshot();
        restore(start);
        setStepThreads(2);
        steps(25);
        EXPECT_EQ(differingCells(snapshot(), one), 0);
        EXPECT_GT(differingCells(one, start), 0);
    }
    setStepThreads(0);
}
#endif

}  // namespace
