#include "mesh/store.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int nvertices = 0;
int nfaces = 0;

float (*vertices)[3] = nullptr;
float (*normals)[3] = nullptr;
int (*faces)[3] = nullptr;
int (*neighbours)[3] = nullptr;
float (*diffusion)[3] = nullptr;

float *BETA = nullptr, *g1 = nullptr, *g2 = nullptr, *r = nullptr, *s1 = nullptr,
      *s2 = nullptr;
float *dg1 = nullptr, *dg2 = nullptr, *dr = nullptr, *ds1 = nullptr, *ds2 = nullptr;
float *activator = nullptr;

int plyHasNeighbs = 0, plyHasNormals = 0, plyHasDiff = 0;

e_ply_type vertex_t = PLY_INT8, face_length_t = PLY_INT8, face_value_t = PLY_INT8;

float maxv = -100, minv = 100, view = 0;

const char *filename = nullptr;
char *nbsfile = nullptr;

namespace {

// calloc of a large block maps fresh zero pages without touching them, so a
// header that declares billions of records commits nothing until data arrives.
// A count of 0 still yields a valid (empty) block so every loop stays uniform.
template <typename T>
void take(T *&block, long count, std::size_t rowSize) {
    block = static_cast<T *>(std::calloc(count > 0 ? static_cast<std::size_t>(count) : 1,
                                         rowSize));
    if (block == nullptr) {
        std::printf("Cannot allocate memory for a mesh of %d vertices and %d faces.\n",
                    nvertices, nfaces);
        std::exit(1);
    }
}

}  // namespace

void allocStore() {
    take(vertices, nvertices, sizeof(float[3]));
    take(normals, nvertices, sizeof(float[3]));
    take(faces, nfaces, sizeof(int[3]));
    take(neighbours, nfaces, sizeof(int[3]));
    take(diffusion, nfaces, sizeof(float[3]));
    for (float **a : {&BETA, &g1, &g2, &r, &s1, &s2, &dg1, &dg2, &dr, &ds1, &ds2, &activator})
        take(*a, nfaces, sizeof(float));
    std::printf("Done mallocating memory.\n");
}

void freeStore() {
    std::printf("Freeing memory\n");
    std::free(vertices);
    std::free(normals);
    std::free(faces);
    std::free(neighbours);
    std::free(diffusion);
    for (float *a : {BETA, g1, g2, r, s1, s2, dg1, dg2, dr, ds1, ds2, activator}) std::free(a);
    std::printf("All done.\n");
}
