// Replacing a file whole or not at all: new content is written to a fresh
// file beside the target and put in its place only once it is complete and on
// the disk, so an interrupted or failed write leaves the old file as it was.
// Used by every file the system writes: the augmented mesh file, the pattern
// export, the coloured mesh and the pictures.
#ifndef ZORVIK_REPLACE_H
#define ZORVIK_REPLACE_H

#include <string>

// Creates a fresh, empty file beside `target` (same folder, a hidden name of
// its own) with the mode (and, where allowed, the owner) of an existing
// target, or the mode a new file gets. Returns its path, or an empty string
// with errno set when it cannot be created.
std::string tempBeside(const char *target);

// Puts the completed file `temp` in place of `target`: forces it to the disk,
// then renames it over the target. Returns 0, or the error number after
// removing `temp`.
int putInPlace(const std::string &temp, const char *target);

// The file a write to `target` replaces: the file a symbolic link leads to
// (so the link stays a link), else `target` itself.
std::string replacedFile(const char *target);

// Makes `bytes` the whole content of replacedFile(target), through
// tempBeside and putInPlace: the old file is replaced whole or left as it
// was. Returns 0, or the error number.
int replaceWhole(const char *target, const std::string &bytes);

#endif
