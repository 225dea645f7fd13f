// glTF 2.0: binary (.glb, one file) or JSON (.gltf) with its buffer in a .bin
// file beside it. One mesh and node per body; a primitive per material the
// body uses, all sharing the body's points and smooth normals; each material
// a matte base colour (its sRGB colour made linear, as glTF wants it).
#ifndef ZORVIK_MESHIO_GLTF_H
#define ZORVIK_MESHIO_GLTF_H

#include <string>

#include "meshio/scene.h"

// The JSON and the binary buffer of `scene`. `binName` is the buffer's uri
// (the .bin file's name beside the .gltf file); empty for a GLB, whose buffer
// has no uri.
void gltfParts(const Scene &scene, const std::string &binName, std::string &json, std::string &bin);

// The GLB file: header, the JSON chunk padded with blanks, the buffer chunk
// padded with zeros.
std::string glbBytes(const Scene &scene);

#endif
