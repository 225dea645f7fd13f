// The stripe reaction-diffusion model: its parameters, the run control, the
// pseudo-random generator, the initial state and the step.
#include <chrono>
#include <cstdint>

#include "mesh/store.h"
#include "rd/rd.h"
#include "rd/paramfile.h"
#include "rd/step.h"
#include "rd/threads.h"

#ifdef _OPENMP
#include <omp.h>
#endif

float p1 = kDefaultParameters[0], p2 = kDefaultParameters[1], p3 = kDefaultParameters[2],
      Dg = kDefaultParameters[3], Ds = kDefaultParameters[4];
float speed = 1.0f;
float g1rand = 0.02f;
float kg = 0, kr = 0, ks = 0;

int runningRD = 0;
int maxinitiators = kInitiatorSlots;
int initiatorindex = 0;
int initiators[kInitiatorSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Linear congruential generator, state starting at 1 in every run.
std::uint32_t zrandState = 1;

// The step of a mesh with activator weights: g1 and g2 diffuse with them, the
// cells shared among threads as in updateConc. Kept out of line, so that the
// undirected step there is compiled exactly as it was before directed weights
// existed (the same instructions per cell; an inlined variant cost 1% more).
[[gnu::noinline]] void directedStep(int n, int threads) {
    const rdstep::Fields f = rdstep::currentFields();
    const float(*const wg)[3] = gdiffusion;
#ifdef _OPENMP
    if (threads > 1) {
#pragma omp parallel num_threads(threads)
        {
            const long t = omp_get_thread_num(), team = omp_get_num_threads();
            const int lo = static_cast<int>(n * t / team);
            const int hi = static_cast<int>(n * (t + 1) / team);
            for (int i = lo; i < hi; ++i) rdstep::ratesWith<long double>(f, wg, i);
#pragma omp barrier
            for (int i = lo; i < hi; ++i) rdstep::apply<long double>(f, i);
        }
        return;
    }
#else
    (void)threads;
#endif
    for (int i = 0; i < n; ++i) rdstep::ratesWith<long double>(f, wg, i);
    for (int i = 0; i < n; ++i) rdstep::apply<long double>(f, i);
}

}  // namespace

int zrand() {
    zrandState = zrandState * 214013u + 2531011u;
    return static_cast<int>((zrandState >> 16) & 0x7FFFu);
}

void startLevels(float &g, float &rr) {
    using E = long double;
    g = static_cast<float>(E(p2) / (E(p1) + E(p1)));
    // 0.02 here is the double nearest 0.02.
    rr = static_cast<float>(E(g) * E(0.02) * E(g) * E(g) / E(p2));
}

void holdCell(int cell, bool white) {
    initiators[initiatorindex] = cell;
    ++initiatorindex;
    const float level = white ? 255.0f : 0.0f;
    activator[cell] = level;
    g1[cell] = level;
}

void setStart() {
    using E = long double;
    float g = 0, rr = 0;
    startLevels(g, rr);
    for (int i = 0; i < nfaces; ++i) {
        g1[i] = g;
        g2[i] = g1[i];
        r[i] = rr;
        s1[i] = g1[i];
        s2[i] = g1[i];
        const E u = zrand();
        BETA[i] = static_cast<float>(u * E(g1rand) / 32768 + (1 - E(g1rand) / 2));
        activator[i] = g1[i];
    }
    kg = static_cast<float>(-E(p1) - E(Dg) * 3);
    kr = -p2;
    ks = static_cast<float>(-E(p3) - E(Ds) * 3);
}

namespace {

// The undirected step on `threads` threads (one: outside any parallel region).
void undirectedStep(int n, int threads) {
    const rdstep::Fields f = rdstep::currentFields();
    // Each cell's rates read only the concentrations at the start of the step
    // and each cell's update writes only that cell, so the cells of a pass may
    // be shared among threads in any way: the result is the same bit for bit.
#ifdef _OPENMP
    // A single thread stays out of any parallel region: a region of one
    // thread costs an allocation of its team on every step.
    if (threads > 1) {
        // Each thread takes one contiguous range of cells for both passes.
        // The ranges are cut by hand: some runtimes allocate for every
        // work-sharing loop.
#pragma omp parallel num_threads(threads)
        {
            const long t = omp_get_thread_num(), team = omp_get_num_threads();
            const int lo = static_cast<int>(n * t / team);
            const int hi = static_cast<int>(n * (t + 1) / team);
            for (int i = lo; i < hi; ++i) rdstep::rates<long double>(f, i);
#pragma omp barrier
            for (int i = lo; i < hi; ++i) rdstep::apply<long double>(f, i);
        }
        return;
    }
#else
    (void)threads;
#endif
    for (int i = 0; i < n; ++i) rdstep::rates<long double>(f, i);
    for (int i = 0; i < n; ++i) rdstep::apply<long double>(f, i);
}

}  // namespace

void updateConc() {
    const int n = nfaces;
    if (n <= 0) return;
    // The count follows the step's measured speed (rd/threads.h).
    const int threads = threadsForStep(n);
    const auto start = std::chrono::steady_clock::now();
    if (gdiffusion != nullptr)
        directedStep(n, threads);
    else
        undirectedStep(n, threads);
    stepTook(threads, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
