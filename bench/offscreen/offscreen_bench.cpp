// Time to make one off-screen picture of a closed torus of 70 000 cells (the
// mesh of the viewer's display benchmark) at the window's 250 by 250 and at
// 1000 by 1000: context start-up, the frame, the read-back and the PNG file
// together, as a batch run pays them once at its end. The same with no cell
// drawn (the count set to 0) gives the fixed cost of a picture. Needs no
// display.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "meshgen.h"
#include "mesh/store.h"
#include "bridge/offscreen.h"
#include "rd/rd.h"
#include "viewer/viewer.h"

namespace {

constexpr int kAround = 250, kTube = 140;  // 2 * 250 * 140 = 70 000 cells

void loadScene() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    meshgen::torus(kAround, kTube, false);
    view = 6.0f;  // the torus spans -3 to 3
    setStart();
    for (int i = 0; i < 200; ++i) updateConc();  // a pattern, not a flat grey
    xangle = 30.0f;  // tilted, so both sides of the ring show
}

void picture(benchmark::State &state) {
    loadScene();
    const int side = static_cast<int>(state.range(0));
    const int cells = nfaces;
    if (state.range(1) == 0) nfaces = 0;
    char dir[] = "/tmp/offscreen-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/picture.png";
    std::string why;
    for (auto _ : state) {
        if (!renderPNG(path.c_str(), side, side, why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    std::remove(path.c_str());
    rmdir(dir);
    state.counters["cells"] = nfaces;
    nfaces = cells;
    state.counters["pixels"] = static_cast<double>(side) * side;
}

}  // namespace

BENCHMARK(picture)
    ->ArgNames({"side", "mesh"})
    ->ArgsProduct({{250, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
