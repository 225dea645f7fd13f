// What the mesh writers write: bodies (surfaces) whose triangles carry one of
// a few coloured materials, and the choice of writer by the file's name. One
// header and one source per format beside this one; every writer makes the
// whole file in memory and hands it to the one replace-whole routine
// (base/replace.h), so a file is replaced whole or not at all. No geometry
// library here.
#ifndef ZORVIK_MESHIO_SCENE_H
#define ZORVIK_MESHIO_SCENE_H

#include <cstdint>
#include <string>
#include <vector>

#include "surface/surface.h"

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A material: its name in the file, its colour (sRGB), and the extruder (1,
// 2 or 3) a multi-material printer prints it with.
struct Material {
    std::string name;
    Rgb colour;
    int extruder = 1;
};

// One body of the file. `material`, when not null, gives every triangle of
// `surface` its material (an index into the scene's materials); when null,
// every triangle has material `whole`. The surface's corners must index its
// points; points no triangle uses are left out of the file.
struct Body {
    std::string name;
    const Surface *surface = nullptr;
    const std::vector<std::uint8_t> *material = nullptr;
    int whole = 0;
};

struct Scene {
    std::vector<Material> materials;  // at least one
    std::vector<Body> bodies;         // at least one
};

enum class MeshFormat { ThreeMF, Stl, Obj, Glb, Gltf, Ply, Unknown };

// The format a file name asks for, by its extension in any case: .3mf, .stl,
// .obj, .glb, .gltf, .ply; Unknown otherwise.
MeshFormat formatOfName(const std::string &path);

// "3MF", "STL", "OBJ", "GLB", "glTF", "PLY".
const char *formatName(MeshFormat format);

// The files a write of `path` makes beside it: the .mtl of an OBJ file and
// the .bin of a .gltf file (named as `path` less its extension); none for the
// other formats.
std::vector<std::string> companionFiles(const std::string &path, MeshFormat format);

// Writes `scene` to `path` in `format` (not Unknown), companions first, each
// file replaced whole or not at all. Returns false with `error` (one sentence
// naming the file and the system's reason) when a file cannot be written.
bool writeScene(const Scene &scene, const std::string &path, MeshFormat format, std::string &error);

// The material of triangle t of `body`.
inline int materialOf(const Body &body, std::size_t t) {
    return body.material != nullptr ? (*body.material)[t] : body.whole;
}

// The points of `body` that its triangles use, in order of first use, and
// every triangle's corners renumbered into them.
struct Compact {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
};
Compact compactBody(const Body &body);

// Writes `bytes` as the whole file `path`; on failure sets `error` to one
// sentence naming the file and the reason.
bool writeBytes(const std::string &path, const std::string &bytes, std::string &error);

// Shortest decimal text that reads back as the float nearest `value`.
void appendFloat(std::string &out, double value);

#endif
