// 3MF: the zip package of the 3D Manufacturing Format, unit millimetre, one
// object per body. Each triangle carries its material twice: as a 3MF core
// base material (a named display colour, for every 3MF viewer) and as the
// per-triangle multi-material painting of PrusaSlicer
// (slic3rpe:mmu_segmentation) and of Bambu Studio and OrcaSlicer
// (paint_color), so that those slicers print each material with its
// extruder.
#ifndef ZORVIK_MESHIO_THREEMF_H
#define ZORVIK_MESHIO_THREEMF_H

#include <string>

#include "meshio/scene.h"

// The model part (3D/3dmodel.model) of the package: the XML text.
std::string threeMfModel(const Scene &scene);

// The whole package, zipped with libzip: [Content_Types].xml, _rels/.rels and
// the model, deflated. Returns false with `error` (libzip's reason) when the
// zip cannot be made.
bool threeMfBytes(const Scene &scene, std::string &bytes, std::string &error);

// The painting code of a whole triangle printed with `extruder` (1 to 3):
// "4", "8" or "C".
const char *paintCode(int extruder);

#endif
