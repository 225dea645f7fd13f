/*
 * Defines the shared mesh arrays and manages their memory through one pair of helpers, take and
 * give. The size of a block decides whether it is mapped or comes from calloc, and that size is
 * worked out again from the count at release. The counts nvertices and nfaces must therefore hold
 * the same values when a block is released as when it was taken. The counts come first, then
 * allocStore, then any number of regrowCells calls, and freeStore last.
 */
#include "mesh/store.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <sys/mman.h>

int nvertices = 0;
int nfaces = 0;

float (*vertices)[3] = nullptr;
float (*normals)[3] = nullptr;
int (*faces)[3] = nullptr;
int (*neighbours)[3] = nullptr;
float (*diffusion)[3] = nullptr;
float (*gdiffusion)[3] = nullptr;

float *BETA = nullptr, *g1 = nullptr, *g2 = nullptr, *r = nullptr, *s1 = nullptr,
      *s2 = nullptr;
float *dg1 = nullptr, *dg2 = nullptr, *dr = nullptr, *ds1 = nullptr, *ds2 = nullptr;
float *activator = nullptr;

int plyHasNeighbs = 0, plyHasNormals = 0, plyHasDiff = 0, plyHasGDiff = 0;

e_ply_type vertex_t = PLY_INT8, face_length_t = PLY_INT8, face_value_t = PLY_INT8;

float maxv = -100, minv = 100, view = 0;

const char *filename = nullptr;
char *nbsfile = nullptr;

namespace {

// Blocks of this size and more are mapped straight from the system: fresh
// zero pages that are committed only when first written, so a header that
// declares billions of records costs nothing until data arrives (and no
// allocator, instrumented or not, walks the whole block). Smaller blocks come
// from the ordinary allocator.
constexpr std::size_t kMappedBlock = std::size_t(64) << 20;

// A count of zero or less is sized as one row, so 0 rows of 12 bytes ask for 12 bytes. mmap
// refuses a length of 0, and calloc may answer one with null, which take would treat as a failure.
std::size_t blockBytes(long count, std::size_t rowSize) {
    return (count > 0 ? static_cast<std::size_t>(count) : 1) * rowSize;
}

// Overwrites `block` without releasing what it held, so a block that is already allocated must go
// through give first. Both sources deliver zeroed memory, which the callers rely on.
template <typename T>
void take(T *&block, long count, std::size_t rowSize) {
    const std::size_t bytes = blockBytes(count, rowSize);
    void *p = nullptr;
    // With 12-byte rows the switch to mmap comes at 5,592,406 rows, with single floats at
    // 16,777,216 cells.
    if (bytes >= kMappedBlock) {
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
        // mmap signals failure with MAP_FAILED, not null; turning it into null lets one check
        // below serve both sources.
        if (p == MAP_FAILED) p = nullptr;
    } else {
        p = std::calloc(1, bytes);
    }
    if (p == nullptr) {
        std::printf("Cannot allocate memory for a mesh of %d vertices and %d faces.\n", nvertices,
                    nfaces);
        std::exit(1);
    }
    block = static_cast<T *>(p);
}

// `count` and `rowSize` must be those given to take: they select munmap or free, and a different
// size could hand the block to the wrong one. The caller's pointer keeps its old address.
template <typename T>
void give(T *block, long count, std::size_t rowSize) {
    const std::size_t bytes = blockBytes(count, rowSize);
    if (bytes >= kMappedBlock)
        munmap(block, bytes);
    else
        std::free(block);
}

}  // namespace

void allocStore() {
    take(vertices, nvertices, sizeof(float[3]));
    take(normals, nvertices, sizeof(float[3]));
    take(faces, nfaces, sizeof(int[3]));
    take(neighbours, nfaces, sizeof(int[3]));
    take(diffusion, nfaces, sizeof(float[3]));
    // The list holds the addresses of the pointers because take has to set them.
    for (float **a : {&BETA, &g1, &g2, &r, &s1, &s2, &dg1, &dg2, &dr, &ds1, &ds2, &activator})
        take(*a, nfaces, sizeof(float));
    std::printf("Done mallocating memory.\n");
}

void allocGDiffusion() {
    // A second call keeps the table and the weights already in it.
    if (gdiffusion == nullptr) take(gdiffusion, nfaces, sizeof(float[3]));
}

void freeStore() {
    std::printf("Freeing memory\n");
    give(vertices, nvertices, sizeof(float[3]));
    give(normals, nvertices, sizeof(float[3]));
    give(faces, nfaces, sizeof(int[3]));
    give(neighbours, nfaces, sizeof(int[3]));
    give(diffusion, nfaces, sizeof(float[3]));
    // A null table means the activators share the weights, so it is reset.
    if (gdiffusion != nullptr) give(gdiffusion, nfaces, sizeof(float[3]));
    gdiffusion = nullptr;
    for (float *a : {BETA, g1, g2, r, s1, s2, dg1, dg2, dr, ds1, ds2, activator})
        give(a, nfaces, sizeof(float));
    std::printf("All done.\n");
}

// Old contents are not carried over, so corners, neighbours and weights have to be filled in after
// this call.
void regrowCells(int count) {
    give(faces, nfaces, sizeof(int[3]));
    give(neighbours, nfaces, sizeof(int[3]));
    give(diffusion, nfaces, sizeof(float[3]));
    // Whether the table exists carries meaning for the model, so a directed mesh must get it back
    // after the regrowth.
    const bool directed = gdiffusion != nullptr;
    if (directed) give(gdiffusion, nfaces, sizeof(float[3]));
    for (float *a : {BETA, g1, g2, r, s1, s2, dg1, dg2, dr, ds1, ds2, activator})
        give(a, nfaces, sizeof(float));
    // The count changes only here, between the last give, which needs the old value, and the first
    // take, which needs the new one.
    nfaces = count;
    take(faces, nfaces, sizeof(int[3]));
    take(neighbours, nfaces, sizeof(int[3]));
    take(diffusion, nfaces, sizeof(float[3]));
    if (directed) take(gdiffusion, nfaces, sizeof(float[3]));
    for (float **a : {&BETA, &g1, &g2, &r, &s1, &s2, &dg1, &dg2, &dr, &ds1, &ds2, &activator})
        take(*a, nfaces, sizeof(float));
}
