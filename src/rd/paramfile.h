// The parameter file: up to five numbers, p1 p2 p3 Dg Ds, separated by any
// white space. Every program reads it here, as zorvik's start-up does.
#ifndef ZORVIK_RD_PARAMFILE_H
#define ZORVIK_RD_PARAMFILE_H

#include <string>

// The model's defaults, in the file's order: p1 p2 p3 Dg Ds.
constexpr float kDefaultParameters[5] = {0.04f, 0.06f, 0.04f, 0.05f, 0.2f};

// The defaults as the help texts show them, `separator` between two
// ("0.04 0.06 0.04 0.05 0.2" with a blank).
std::string defaultParametersText(const char *separator = " ");

// Reads the file at `path` into `values` (p1 p2 p3 Dg Ds): the numbers before
// the first that does not convert are taken, the rest keep what `values`
// held. Returns false, with errno set and `values` untouched, when the file
// cannot be opened.
bool readParameterFile(const char *path, float values[5]);

#endif
