// Frames per second of `display` on a closed torus of 70 000 cells, with the
// model standing still and with one model step before every frame, as the
// idle turns alternate them. Run it under with-xvfb.sh (it needs a display).
// Also counts the heap allocations made during a frame, the OpenGL driver's
// included: the viewer itself allocates nothing.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include "meshgen.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "viewer/viewer.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
std::atomic<long> allocations{0};
}

// Every allocation of the process passes through these and is counted.
extern "C" void *malloc(size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t s) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, s);
}
extern "C" void *realloc(void *p, size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

constexpr int kAround = 250, kTube = 140;  // 2 * 250 * 140 = 70 000 cells

void openScene() {
    static bool open = false;
    if (open) return;
    open = true;
    int argc = 1;
    char name[] = "display-bench";
    char *argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(winx, winy);
    glutInitWindowPosition(300, 200);
    win = glutCreateWindow("Quillmere");
    initDrawState();
    meshgen::torus(kAround, kTube, false);
    view = 6.0f;  // the torus spans -3 to 3
    initLighting();
    setStart();
    maxinitiators = 0;
    reshape(winx, winy);
    xangle = 30.0f;  // tilted, so both sides of the ring show
    glutDisplayFunc([] {});
    for (int i = 0; i < 10; ++i) glutMainLoopEvent();
}

void frames(benchmark::State &state) {
    openScene();
    const bool stepping = state.range(0) != 0;
    runningRD = stepping ? 1 : 0;
    display();
    glFinish();
    long frames = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        if (runningRD) updateConc();
        display();
        glFinish();
        ++frames;
    }
    const long made = allocations.load() - before;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["cells"] = nfaces;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(made) / frames : 0.0;
}

}  // namespace

BENCHMARK(frames)->ArgName("stepping")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
