// The derived file names: one rule per kind of file, for every program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mesh/names.h"

TEST(DerivedName, EachKind) {
    struct Case {
        const char *input;
        DerivedFile kind;
        const char *name;
    };
    const Case cases[] = {
        // A name ending in .ply (any case) loses those four characters.
        {"bunny.ply", DerivedFile::Augmented, "bunny_nbs.ply"},
        {"meshes/torus.PLY", DerivedFile::Augmented, "meshes/torus_nbs.ply"},
        {".ply", DerivedFile::Augmented, "_nbs.ply"},
        {"a.Ply", DerivedFile::Augmented, "a_nbs.ply"},
        // Any other name is kept whole, so that no two files of one folder
        // share an augmented file: a scan named torusscan beside torus.ply,
        // part.stl beside part.obj, a file in a folder.
        {"torusscan", DerivedFile::Augmented, "torusscan_nbs.ply"},
        {"sub/abc", DerivedFile::Augmented, "sub/abc_nbs.ply"},
        {"mesh", DerivedFile::Augmented, "mesh_nbs.ply"},
        {"ab", DerivedFile::Augmented, "ab_nbs.ply"},
        {"part.stl", DerivedFile::Augmented, "part.stl_nbs.ply"},
        {"part.obj", DerivedFile::Augmented, "part.obj_nbs.ply"},
        {"sweep/mesh.gltf", DerivedFile::Augmented, "sweep/mesh.gltf_nbs.ply"},
        {"x.plyx", DerivedFile::Augmented, "x.plyx_nbs.ply"},
        // zorvik-prep's output: the extension of the last component gives way.
        {"dir/part.stl", DerivedFile::Prepared, "dir/part_prep.ply"},
        {"scene.gltf", DerivedFile::Prepared, "scene_prep.ply"},
        {"dir.v2/part", DerivedFile::Prepared, "dir.v2/part_prep.ply"},
        {"/x/.stl", DerivedFile::Prepared, "/x/_prep.ply"},
    };
    for (const Case &c : cases) EXPECT_EQ(derivedName(c.input, c.kind), c.name) << c.input;
}

// "Is it PLY" has one rule for every program: the magic, or a name ending in
// .ply. A file named as PLY without the magic is refused by the tools, never
// handed to another format's reader.
TEST(PlyRule, MagicOrName) {
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char *name;
        const char *content;
        bool readsAsPly;
        bool fault;  // plyNameFault says something
    };
    const Case cases[] = {
        {"a.ply", "ply\nformat ascii 1.0\n", true, false},
        {"b.PLY", "ply\r\nformat ascii 1.0\n", true, false},
        {"c.stl", "ply\nformat ascii 1.0\n", true, false},   // content wins over the name
        {"d.ply", "solid x\nendsolid x\n", true, true},       // named PLY, is not
        {"e.Ply", "", true, true},                            // empty
        {"f.stl", "solid x\nendsolid x\n", false, false},
        {"g.plyx", "plyx\n", false, false},
    };
    for (const Case &c : cases) {
        const std::string path = dir + "/names_test_" + c.name;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(c.content, f);
        std::fclose(f);
        EXPECT_EQ(readsAsPly(path.c_str()), c.readsAsPly) << c.name;
        const std::string fault = plyNameFault(path.c_str());
        EXPECT_EQ(!fault.empty(), c.fault) << c.name << ": " << fault;
        if (c.fault) {
            EXPECT_EQ(fault, path + " is not a PLY file (it does not start with \"ply\")");
        }
        std::remove(path.c_str());
    }
}
