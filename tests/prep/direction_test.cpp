// Direction fields and their activator weights: DIR as written, the weights'
// shape for every kind on a table of meshes, the fall to isotropic weights
// where a direction vanishes, the directions themselves, and vectors carried
// by a PLY file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bands/bands.h"
#include "bridge/directed.h"
#include "mesh/derive.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"
#include "prep/direction.h"
#include "proc.h"

namespace {

// ---- Meshes ----

// A tube about the z axis, open at both ends: nu around, nv along.
Surface tube(int nu, int nv, double radius, double length) {
    Surface s;
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // Every other ring turned half a step: near-equilateral cells.
            const double a = 2 * M_PI * (i + 0.5 * (j % 2)) / nu;
            s.points.push_back({radius * std::cos(a), radius * std::sin(a), length * j / nv - length / 2});
        }
    auto at = [&](int i, int j) { return j * nu + (i % nu); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            if (j % 2 == 0) {
                s.triangles.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                s.triangles.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    return s;
}

// A torus about the z axis: ring radius 2, tube radius 0.8.
Surface torus(int nu, int nv) {
    Surface s;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double u = 2 * M_PI * i / nu, v = 2 * M_PI * (j + 0.5 * (i % 2)) / nv;
            s.points.push_back({(2 + 0.8 * std::cos(v)) * std::cos(u),
                                (2 + 0.8 * std::cos(v)) * std::sin(u), 0.8 * std::sin(v)});
        }
    auto at = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return s;
}

// A flat square sheet in z = 0, open on all sides.
Surface sheet(int n) {
    Surface s;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) s.points.push_back({i - n / 2.0, j - n / 2.0, 0});
    auto at = [&](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return s;
}

// Loads `s` into the store with derived neighbours and weights.
void load(const Surface &s) {
    if (faces != nullptr) freeStore();
    maxv = -100;
    minv = 100;
    testing::internal::CaptureStdout();
    storeSurface(s);
    findNeighbours();
    testing::internal::GetCapturedStdout();
}

Vec3 centroid(const Surface &s, std::size_t i) {
    Vec3 c{0, 0, 0};
    for (int v : s.triangles[i])
        for (int k = 0; k < 3; ++k) c[k] += s.points[static_cast<std::size_t>(v)][k] / 3;
    return c;
}

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Vectors along the rings about z, none on the part of the surface with x < 0.
std::vector<Vec3> halfRings(const Surface &s) {
    std::vector<Vec3> v;
    for (const Vec3 &p : s.points) v.push_back(p[0] < 0 ? Vec3{0, 0, 0} : Vec3{-p[1], p[0], 0});
    return v;
}

CellDirections directions(const Surface &s, const std::string &dir,
                          const std::vector<Vec3> &vectors) {
    DirectionChoice choice;
    std::string error;
    EXPECT_TRUE(parseDirection(dir, choice, error)) << error;
    CellDirections d;
    EXPECT_TRUE(cellDirections(s, choice, &vectors, d, error)) << error;
    return d;
}

CellDirections directions(const Surface &s, const std::string &dir) {
    return directions(s, dir, halfRings(s));
}

// ---- DIR as written ----

TEST(Direction, ReadsEveryFormAndRefusesTheRestWithAnExample) {
    DirectionChoice d;
    std::string error;
    ASSERT_TRUE(parseDirection("around:0,0,2", d, error)) << error;
    EXPECT_EQ(d.kind, DirectionChoice::Around);
    EXPECT_EQ(d.axis, (Vec3{0, 0, 1}));
    EXPECT_FALSE(d.hasPoint);
    ASSERT_TRUE(parseDirection("along:1,0,0@0.5,-2,1e-1", d, error)) << error;
    EXPECT_EQ(d.kind, DirectionChoice::Along);
    EXPECT_TRUE(d.hasPoint);
    EXPECT_EQ(d.point, (Vec3{0.5, -2, 0.1}));
    ASSERT_TRUE(parseDirection("from:0,0,1;1,2,3", d, error)) << error;
    EXPECT_EQ(d.kind, DirectionChoice::From);
    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.points[1], (Vec3{1, 2, 3}));
    ASSERT_TRUE(parseDirection("curvature", d, error));
    EXPECT_EQ(d.kind, DirectionChoice::Curvature);
    ASSERT_TRUE(parseDirection("field", d, error));
    EXPECT_EQ(d.kind, DirectionChoice::Field);
    // Written back, moved by a shift: points move, axes do not.
    parseDirection("around:0,0,2@1,2,3", d, error);
    EXPECT_EQ(directionText(d, Vec3{-1, 0, 0.5}), "around:0,0,2@0,2,3.5");
    parseDirection("along:-0.136,0.22,0.966@-0.045,0.028,-0.128", d, error);
    EXPECT_EQ(directionText(d, Vec3{0.000151211, 0, 0}),
              "along:-0.136,0.22,0.966@-0.0448488,0.028,-0.128");
    parseDirection("from:1,1,1", d, error);
    EXPECT_EQ(directionText(d, Vec3{1, 0, 0}), "from:2,1,1");

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "is none of"},
        {"sideways", "is none of"},
        {"around", "needs an axis of three numbers"},
        {"around:0,0", "needs an axis of three numbers"},
        {"around:0,0,0", "has a zero axis"},
        {"along:1,0,0@1,2", "must end after its axis or after @"},
        {"along:1,0,0x", "must end after its axis or after @"},
        {"around:nan,0,1", "needs an axis of three numbers"},
        {"from:", "needs from:X,Y,Z"},
        {"from:1,2,3;", "needs from:X,Y,Z"},
        {"from:1,2,3,4", "after a point"},
    };
    for (const auto &[text, why] : refused) {
        error.clear();
        EXPECT_FALSE(parseDirection(text, d, error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << text << ": " << error;
    }
}

// ---- The weights' shape ----

struct MeshCase {
    const char *name;
    Surface (*make)();
};

void PrintTo(const MeshCase &c, std::ostream *os) { *os << c.name; }

class DirectedWeights : public testing::TestWithParam<MeshCase> {};

// Every kind, at the default anisotropy and the strongest: each cell's
// activator weights are positive and sum to 3; at anisotropy 0 they are the
// derived weights. Open edges (the tube's ends, the sheet's sides) included.
TEST_P(DirectedWeights, PositiveSummingToThreeForEveryKind) {
    const Surface s = GetParam().make();
    load(s);
    for (const char *dir : {"around:0,0,1", "along:0,0,1", "around:1,0,0@0,0,0.5", "curvature",
                            "from:0,0,1;0,1,0", "field"}) {
        SCOPED_TRACE(dir);
        const CellDirections d = directions(s, dir);
        ASSERT_EQ(d.dir.size(), s.triangles.size());
        for (const double a : {0.0, kDefaultAnisotropy, 1.0}) {
            directWeights(d.dir, d.strength, a);
            for (int i = 0; i < nfaces; ++i) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) {
                    ASSERT_GT(gdiffusion[i][k], 0) << "cell " << i << " at " << a;
                    sum += gdiffusion[i][k];
                    if (a == 0) {
                        ASSERT_NEAR(gdiffusion[i][k], diffusion[i][k], 2e-6) << "cell " << i;
                    }
                }
                ASSERT_NEAR(sum, 3, 1e-5) << "cell " << i << " at " << a;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, DirectedWeights,
    testing::Values(MeshCase{"sphere", [] { return icosphere(3); }},
                    MeshCase{"tube", [] { return tube(48, 40, 1, 3); }},
                    MeshCase{"torus", [] { return torus(64, 24); }},
                    MeshCase{"sheet", [] { return sheet(30); }}),
    [](const testing::TestParamInfo<MeshCase> &p) { return std::string(p.param.name); });

// On the strongest anisotropy the weights favour the links the direction
// runs through: on the tube's wall, rings make the links around the tube
// (across the edges along it) heavier than those along it.
TEST(DirectedWeights, FavourTheLinksTheDirectionRunsThrough) {
    const Surface s = tube(48, 40, 1, 3);
    load(s);
    const CellDirections d = directions(s, "around:0,0,1");
    directWeights(d.dir, d.strength, 1);
    double around = 0, along = 0;
    int nAround = 0, nAlong = 0;
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k) {
            const int j = neighbours[i][k];
            if (j == i) continue;
            const Vec3 step = {centroid(s, static_cast<std::size_t>(j))[0] - centroid(s, static_cast<std::size_t>(i))[0],
                               centroid(s, static_cast<std::size_t>(j))[1] - centroid(s, static_cast<std::size_t>(i))[1],
                               centroid(s, static_cast<std::size_t>(j))[2] - centroid(s, static_cast<std::size_t>(i))[2]};
            const double length = std::sqrt(dot(step, step));
            // The links cross the edges: the slanted ones run mostly around,
            // those across the ring edges along.
            if (std::fabs(step[2]) < 0.6 * length) {
                around += gdiffusion[i][k];
                ++nAround;
            } else if (std::fabs(step[2]) > 0.9 * length) {
                along += gdiffusion[i][k];
                ++nAlong;
            }
        }
    ASSERT_GT(nAround, 0);
    ASSERT_GT(nAlong, 0);
    EXPECT_GT(around / nAround, 2 * (along / nAlong));
}

// ---- Where the direction vanishes ----

// The largest change of strength between two cells that share an edge.
double largestStep(const std::vector<double> &strength) {
    double step = 0;
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 3; ++k)
            step = std::max(step, std::fabs(strength[static_cast<std::size_t>(i)] -
                                            strength[static_cast<std::size_t>(neighbours[i][k])]));
    return step;
}

// Rings about an axis fade to nothing at its poles, rings about a point at the
// point and where the rings from it close (the far pole), smoothly: no cell
// differs from its neighbour by a step; the weights there are the derived
// ones. The least curvature of a sphere (every direction the same) and of a
// plane (none) gives no direction at all.
TEST(Fallback, StrengthFadesSmoothlyWhereTheDirectionVanishes) {
    const Surface s = icosphere(4);
    load(s);
    for (const char *dir : {"around:0,0,1", "from:0,0,1"}) {
        SCOPED_TRACE(dir);
        const CellDirections d = directions(s, dir);
        double pole = 0, equator = 1;
        for (std::size_t i = 0; i < s.triangles.size(); ++i) {
            const double z = centroid(s, i)[2];
            if (std::fabs(z) > 0.999) pole = std::max(pole, d.strength[i]);
            if (std::fabs(z) < 0.3) equator = std::min(equator, d.strength[i]);
        }
        EXPECT_LT(pole, 0.05);
        EXPECT_GT(equator, 0.9);
        EXPECT_LT(largestStep(d.strength), 0.2);
        directWeights(d.dir, d.strength, 1);
        for (std::size_t i = 0; i < s.triangles.size(); ++i)
            if (d.strength[i] == 0) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(gdiffusion[i][k], diffusion[i][k], 2e-6) << "cell " << i;
            }
    }
    double most = 0;
    for (double x : directions(s, "curvature").strength) most = std::max(most, x);
    EXPECT_LT(most, 0.1) << "a sphere has no least curvature";

    const Surface flat = sheet(30);
    load(flat);
    most = 0;
    for (double x : directions(flat, "curvature").strength) most = std::max(most, x);
    EXPECT_EQ(most, 0) << "a plane has no curvature";
    // Vectors that vanish on half the sheet: no direction there, and a
    // smooth change to full strength across the middle.
    std::vector<Vec3> half;
    for (const Vec3 &p : flat.points) half.push_back(p[0] < 0 ? Vec3{0, 0, 0} : Vec3{0, 1, 0});
    const CellDirections d = directions(flat, "field", half);
    for (std::size_t i = 0; i < flat.triangles.size(); ++i) {
        const double x = centroid(flat, i)[0];
        if (x < -5) {
            EXPECT_LT(d.strength[i], 0.02) << "cell " << i;
        }
        if (x > 5 && std::fabs(x) < 10 && std::fabs(centroid(flat, i)[1]) < 10) {
            EXPECT_GT(d.strength[i], 0.9) << "cell " << i;
        }
    }
    EXPECT_LT(largestStep(d.strength), 0.2);
}

// ---- The directions themselves ----

// The angle in degrees between the cell's direction and the wanted line.
double offBy(const Vec3 &dir, Vec3 want) {
    const double n = std::sqrt(dot(want, want) * dot(dir, dir));
    return std::acos(std::min(1.0, std::fabs(dot(dir, want)) / n)) * 180 / M_PI;
}

TEST(Directions, RunWhereAsked) {
    const Surface t = tube(48, 40, 1, 3);
    load(t);
    const CellDirections around = directions(t, "around:0,0,1");
    const CellDirections along = directions(t, "along:0,0,1");
    const CellDirections least = directions(t, "curvature");
    for (std::size_t i = 0; i < t.triangles.size(); ++i) {
        const Vec3 c = centroid(t, i);
        if (std::fabs(c[2]) > 1) continue;  // away from the open ends
        EXPECT_LT(offBy(around.dir[i], {-c[1], c[0], 0}), 3) << "cell " << i;
        EXPECT_LT(offBy(along.dir[i], {0, 0, 1}), 3) << "cell " << i;
        // The least curvature of a tube runs along it.
        EXPECT_LT(offBy(least.dir[i], {0, 0, 1}), 5) << "cell " << i;
        EXPECT_GT(least.strength[i], 0.8) << "cell " << i;
    }
    // Rings about a point of a sphere are its circles of latitude about that
    // point's axis: square to the meridian.
    const Surface s = icosphere(4);
    load(s);
    const CellDirections from = directions(s, "from:0,0,1.5");
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        const Vec3 c = centroid(s, i);
        if (from.strength[i] < 0.5) continue;
        EXPECT_LT(offBy(from.dir[i], {-c[1], c[0], 0}), 6) << "cell " << i;
    }
}

// ---- Vectors carried by a PLY file ----

TEST(Vectors, ReadFromAPlyFileAndCarriedOntoAnotherMesh) {
    const std::string dir = testproc::tempDir();
    const Surface coarse = icosphere(3);
    {
        std::ofstream f(dir + "/field.ply");
        f << "ply\nformat ascii 1.0\nelement vertex " << coarse.points.size()
          << "\nproperty float x\nproperty float y\nproperty float z\nproperty float vx\n"
             "property float vy\nproperty float vz\nelement face "
          << coarse.triangles.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
        for (const Vec3 &p : coarse.points)
            f << p[0] << " " << p[1] << " " << p[2] << " " << -p[1] << " " << p[0] << " 0\n";
        for (const auto &t : coarse.triangles) f << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
        std::ofstream(dir + "/plain.ply") << "ply\nformat ascii 1.0\nelement vertex 3\n"
                                             "property float x\nproperty float y\nproperty float z\n"
                                             "element face 1\nproperty list uchar int vertex_indices\n"
                                             "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    }
    Surface read;
    std::vector<Vec3> vectors;
    std::string error;
    ASSERT_TRUE(readVertexVectors((dir + "/field.ply").c_str(), read, vectors, error)) << error;
    ASSERT_EQ(read.points.size(), coarse.points.size());
    ASSERT_EQ(read.triangles.size(), coarse.triangles.size());
    EXPECT_NEAR(vectors[5][0], -coarse.points[5][1], 1e-6);

    // Carried onto a finer sphere moved by (1, 2, 3): still the rings about z.
    Surface fine = icosphere(4);
    for (Vec3 &p : fine.points) p = {p[0] + 1, p[1] + 2, p[2] + 3};
    const std::vector<Vec3> carried = transferVectors(read, vectors, fine, Vec3{1, 2, 3});
    ASSERT_EQ(carried.size(), fine.points.size());
    for (std::size_t v = 0; v < fine.points.size(); ++v) {
        const Vec3 p = {fine.points[v][0] - 1, fine.points[v][1] - 2, 0};
        if (std::sqrt(dot(p, p)) < 0.5) continue;
        EXPECT_LT(offBy(carried[v], {-p[1], p[0], 0}), 5) << "point " << v;
    }

    EXPECT_FALSE(readVertexVectors((dir + "/plain.ply").c_str(), read, vectors, error));
    EXPECT_NE(error.find("carries no vertex vectors"), std::string::npos) << error;
    EXPECT_FALSE(readVertexVectors((dir + "/missing.ply").c_str(), read, vectors, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // The field kind needs one vector per point.
    DirectionChoice choice;
    parseDirection("field", choice, error);
    CellDirections d;
    std::vector<Vec3> few(3);
    EXPECT_FALSE(cellDirections(fine, choice, &few, d, error));
    EXPECT_NE(error.find("one vector"), std::string::npos) << error;
}

}  // namespace
