// The solids as PrusaSlicer takes them: its --info says each is manifold
// with the volume we measure, and it slices each into G-code without error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "proc.h"
#include "shape/solid.h"
#include "solids.h"

namespace {

// A "name = value" line of --info's report, or empty.
std::string infoValue(const std::string &report, const std::string &name) {
    std::stringstream lines(report);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
    return "";
}

struct Body {
    std::string name;
    Surface surface;
};

TEST(SolidSlicer, EveryModeIsManifoldAndSlices) {
    const std::string prusa = PRUSA_SLICER;
    // A 20 mm ball with bands at a slant, every mode; a box's shell six cells
    // deep, untangled past its edges.
    const Painted ball = solids::paintBands(solids::sphere(3, 10), {0.36, 0.48, 0.8}, 4);
    const Painted box = solids::paintPlane(solids::box(20, 16, 12, 0.5), {0, 0, 1}, {0, 0, 1});
    std::vector<Body> bodies;
    SolidReport r;
    std::string error;
    Painted out;
    ASSERT_TRUE(embossSolid(ball, 0.8, out, r, error)) << error;
    bodies.push_back({"emboss", out.surface});
    ASSERT_TRUE(debossSolid(ball, 0.8, out, r, error)) << error;
    bodies.push_back({"deboss", out.surface});
    ASSERT_TRUE(latticeSolid(ball, {0.8, 0}, out, r, error)) << error;
    bodies.push_back({"lattice", out.surface});
    Surface light, rest;
    ASSERT_TRUE(splitSolid(ball, 0.8, light, rest, r, error)) << error;
    bodies.push_back({"split-light", light});
    bodies.push_back({"split-rest", rest});
    ASSERT_TRUE(latticeSolid(box, {3, 0}, out, r, error)) << error;
    ASSERT_GT(r.untangled, 0);
    bodies.push_back({"box-lattice", out.surface});

    const std::string dir = testproc::tempDir();
    for (const Body &b : bodies) {
        SCOPED_TRACE(b.name);
        const std::string stl = dir + "/" + b.name + ".stl", gcode = dir + "/" + b.name + ".gcode";
        ASSERT_TRUE(solids::writeStl(b.surface, stl));
        std::string report, err;
        ASSERT_EQ(testproc::run({prusa, "--info", stl}, "", report, err, dir, 120), 0) << err;
        EXPECT_EQ(infoValue(report, "manifold"), "yes") << report;
        const double volume = solids::volume(b.surface);
        EXPECT_NEAR(std::atof(infoValue(report, "volume").c_str()), volume, 1e-3 * volume) << report;

        std::string log;
        ASSERT_EQ(testproc::run({prusa, "--export-gcode", stl, "--center", "100,100", "-o", gcode}, "", log,
                                err, dir, 300),
                  0)
            << log << err;
        const std::string g = testproc::slurp(gcode);
        EXPECT_NE(g.find("\nG1 "), std::string::npos);
        unlink(stl.c_str());
        unlink(gcode.c_str());
    }
    rmdir(dir.c_str());
}

}  // namespace
