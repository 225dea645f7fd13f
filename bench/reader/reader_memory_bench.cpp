// Peak memory of reading a 1.3-million-face binary mesh that carries
// everything (normals, neighbours, weights), against the memory of the store
// itself (every table and per-cell array for those counts).
//
// The mesh is generated once into a temporary file; each measurement loads it
// in a fresh process (this program run with --load), which reports its peak
// resident size after the load and what it held before the load began.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/reader.h"
#include "mesh/store.h"
#include "meshgen.h"
#include "ply/ply.h"

extern char **environ;

namespace {

// The process's peak resident size so far, in KiB (VmHWM: per address space,
// so it starts afresh in the loading process rather than carrying the
// spawning process's figure across exec as getrusage's does).
long peakKiB() {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    if (f) std::fclose(f);
    return kib;
}

// Writes the store as a binary little-endian mesh with every optional part.
void writeComplete(const char *path) {
    p_ply ply = ply_create(path, PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
    ply_add_element(ply, "vertex", nvertices);
    for (const char *p : {"x", "y", "z", "xnorm", "ynorm", "znorm"})
        ply_add_scalar_property(ply, p, PLY_FLOAT);
    ply_add_element(ply, "face", nfaces);
    ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT);
    ply_add_element(ply, "neighbours", nfaces);
    ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT);
    ply_add_list_property(ply, "diffusion_weighting", PLY_UCHAR, PLY_FLOAT);
    ply_write_header(ply);
    for (int i = 0; i < nvertices; ++i) {
        for (int k = 0; k < 3; ++k) ply_write(ply, vertices[i][k]);
        for (int k = 0; k < 3; ++k) ply_write(ply, normals[i][k]);
    }
    for (int i = 0; i < nfaces; ++i) {
        ply_write(ply, 3);
        for (int k = 0; k < 3; ++k) ply_write(ply, faces[i][k]);
    }
    for (int i = 0; i < nfaces; ++i) {
        ply_write(ply, 3);
        for (int k = 0; k < 3; ++k) ply_write(ply, neighbours[i][k]);
        ply_write(ply, 3);
        for (int k = 0; k < 3; ++k) ply_write(ply, diffusion[i][k]);
    }
    if (!ply_close(ply)) std::abort();
}

// The child: load, then print "<KiB before> <KiB peak> <vertices> <faces>".
int load(const char *path) {
    long before = peakKiB();
    filename = path;
    std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    readPLY();
    std::fprintf(stderr, "%ld %ld %d %d\n", before, peakKiB(), nvertices, nfaces);
    return 0;
}

std::string meshPath;

void BM_ReadCompleteBinaryMesh(benchmark::State &state) {
    double before = 0, peak = 0, nv = 0, nf = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds)) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::string self = "/proc/self/exe", flag = "--load";
        char *argv[] = {self.data(), flag.data(), meshPath.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv, environ)) std::abort();
        close(fds[1]);
        char buf[256] = {};
        ssize_t got = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        if (got <= 0 || std::sscanf(buf, "%lf %lf %lf %lf", &before, &peak, &nv, &nf) != 4) {
            state.SkipWithError("the loading process reported nothing");
            return;
        }
    }
    // Every table and per-cell array: 2 x 3 floats per vertex; 3 x 3 values
    // and 12 floats per cell.
    double store = nv * 24 + nf * (36 + 48);
    state.counters["faces"] = nf;
    state.counters["store_MiB"] = store / 1048576;
    state.counters["peak_MiB"] = peak / 1024;
    state.counters["before_load_MiB"] = before / 1024;
    state.counters["peak_vs_store"] = peak * 1024 / store;
    // The tables the read fills; the per-cell arrays are reserved but not yet
    // touched when the load ends.
    double filled = nv * 24 + nf * 36;
    state.counters["peak_vs_filled_tables"] = peak * 1024 / filled;
}

}  // namespace

BENCHMARK(BM_ReadCompleteBinaryMesh)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(argv[2]);
    char dir[] = "/tmp/zorvik-reader-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    meshPath = std::string(dir) + "/torus.ply";
    meshgen::torus(806, 806);  // 1 299 272 faces
    writeComplete(meshPath.c_str());
    freeStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(meshPath.c_str());
    rmdir(dir);
    return 0;
}
