// Wavefront OBJ with its MTL file: one object per body, its triangles grouped
// by material, every material a diffuse colour.
#ifndef ZORVIK_MESHIO_OBJ_H
#define ZORVIK_MESHIO_OBJ_H

#include <string>

#include "meshio/scene.h"

// The OBJ text: "mtllib <mtlName>", then per body "o <name>", its points
// ("v x y z") and its triangles ("f a b c", numbered from 1 across the file)
// after "usemtl <material>" for each material it uses.
std::string objBytes(const Scene &scene, const std::string &mtlName);

// The MTL text: per material "newmtl <name>" with its colour as Kd and Ka
// (0 to 1), no specular, opaque.
std::string mtlBytes(const Scene &scene);

#endif
