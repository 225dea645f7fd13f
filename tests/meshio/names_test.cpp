// The derived file names: one rule per kind of file, for every program.
#include <gtest/gtest.h>

#include <string>

#include "meshio/names.h"

TEST(DerivedName, EachKind) {
    struct Case {
        const char *input;
        DerivedFile kind;
        const char *name;
    };
    const Case cases[] = {
        // A PLY input: four characters give way, whatever they are.
        {"bunny.ply", DerivedFile::AugmentedOfPly, "bunny_nbs.ply"},
        {"meshes/torus.PLY", DerivedFile::AugmentedOfPly, "meshes/torus_nbs.ply"},
        {"abcd", DerivedFile::AugmentedOfPly, "_nbs.ply"},
        {"ab", DerivedFile::AugmentedOfPly, "ab_nbs.ply"},
        // An imported input: the extension of the last component gives way,
        // however long it is (a sweep's link mesh.gltf is no mesh._nbs.ply).
        {"part.stl", DerivedFile::AugmentedOfImport, "part_nbs.ply"},
        {"sweep/mesh.gltf", DerivedFile::AugmentedOfImport, "sweep/mesh_nbs.ply"},
        {"dir.v2/part", DerivedFile::AugmentedOfImport, "dir.v2/part_nbs.ply"},
        {"a.b.obj", DerivedFile::AugmentedOfImport, "a.b_nbs.ply"},
        // zorvik-prep's output, by the same rule.
        {"dir/part.stl", DerivedFile::Prepared, "dir/part_prep.ply"},
        {"scene.gltf", DerivedFile::Prepared, "scene_prep.ply"},
        {"dir.v2/part", DerivedFile::Prepared, "dir.v2/part_prep.ply"},
        {"/x/.stl", DerivedFile::Prepared, "/x/_prep.ply"},
    };
    for (const Case &c : cases) EXPECT_EQ(derivedName(c.input, c.kind), c.name) << c.input;
}
