// What the writers of src/meshio share: how a failed write is worded, and
// how the PLY library's own complaint is kept for that line. Internal to
// src/meshio.
#ifndef ZORVIK_MESHIO_PLY_FAULT_H
#define ZORVIK_MESHIO_PLY_FAULT_H

#include <string>

#include "ply/ply.h"

// "cannot write F: reason": the one wording of a write that failed.
std::string cannotWrite(const char *path, const std::string &reason);

// An error callback for ply_create whose user data (the pointer argument) is
// a std::string: the library's first complaint is kept there.
void keepFirstPlyError(p_ply ply, const char *message);

#endif
