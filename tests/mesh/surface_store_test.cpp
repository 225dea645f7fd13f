// Loading a surface held in memory into the store: what start-up then finds
// there, and the refusals. Each case runs in a process of its own, so the
// store starts fresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "mesh/store.h"
#include "bridge/surface_store.h"

namespace {

Surface square(double low, double high) {
    Surface s;
    s.points = {{low, low, low}, {high, low, low}, {high, high, low}, {low, high, 0.1 + low}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    return s;
}

TEST(StoreSurface, FillsTheStoreAsTheReaderWould) {
    filename = "square.stl";
    testing::internal::CaptureStdout();
    storeSurface(square(-1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Vertices: 4\nFaces: 2\nDone mallocating memory.\n");
    ASSERT_EQ(nvertices, 4);
    ASSERT_EQ(nfaces, 2);
    EXPECT_EQ(vertices[3][2], static_cast<float>(-0.9));
    EXPECT_EQ(faces[1][2], 3);
    EXPECT_EQ(vertex_t, PLY_FLOAT);
    EXPECT_EQ(face_length_t, PLY_UCHAR);
    EXPECT_EQ(face_value_t, PLY_INT);
    EXPECT_EQ(maxv, 1);
    EXPECT_EQ(minv, -1);
    EXPECT_EQ(view, 2);
    EXPECT_EQ(plyHasNeighbs + plyHasNormals + plyHasDiff, 0);
}

TEST(StoreSurface, ExtentStartsFromTheReadersBounds) {
    // Every coordinate above 100: minv stays at 100, as for a PLY file.
    testing::internal::CaptureStdout();
    storeSurface(square(150, 200));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(maxv, 200);
    EXPECT_EQ(minv, 100);
    EXPECT_EQ(view, 100);
}

// Standard output goes to standard error inside the dying process, so the
// one line the refusal prints can be matched.
void storeShowingOutput(const Surface &s) {
    std::fflush(stdout);
    dup2(2, 1);
    storeSurface(s);
}

TEST(StoreSurfaceDeathTest, RefusesWhatTheStoreCannotHold) {
    filename = "bad.obj";
    Surface far = square(0, 1);
    far.points[2][1] = 1e300;  // finite as a double, not as a float
    EXPECT_EXIT(storeShowingOutput(far), testing::ExitedWithCode(1),
                "^Error in bad.obj: vertex 2 has coordinate 1e\\+300, which is not a finite "
                "number.\n$");
    Surface out = square(0, 1);
    out.triangles[1][1] = 7;
    EXPECT_EXIT(storeShowingOutput(out), testing::ExitedWithCode(1),
                "^Error in bad.obj: face 1 names vertex 7 in a mesh of 4 vertices.\n$");
}

}  // namespace
