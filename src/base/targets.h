// The files a program is about to write, checked before any work: that each
// can be written where it is named, that none is the same file as one the
// program reads, and that no two are one file. Every program checks its
// command line here, so a run never does its work only to find at the end
// that its output cannot be written or would destroy an input.
#ifndef ZORVIK_BASE_TARGETS_H
#define ZORVIK_BASE_TARGETS_H

#include <string>
#include <vector>

// Whether `a` and `b` name one file, compared as files and not as spellings
// ("./mesh.ply", "dir/../mesh.ply" and a link to it are mesh.ply). When both
// exist: the same device and inode, after following links. When neither
// exists: the same place, once links and the folder are resolved. Otherwise
// (one exists, the other not) they are not one file. An empty name is no
// file.
bool sameFile(const std::string &a, const std::string &b);

// A file as the command line names it: `what` says which in the words of a
// fault line ("the mesh", "the parameter file", "-e", "--png"), `path` is the
// name as given.
struct NamedFile {
    std::string what;
    std::string path;
};

// The first clash, in order: an output that is the same file as an input
// ("-e ./m.ply is the mesh m.ply"), then two outputs that are one file
// ("-e a.txt and --ply a.txt are one file"). Returns an empty string when
// there is none, else that sentence (no program name, no line end). Outputs
// with an empty path are left out (cannotWriteFile reports those).
std::string sameFileFault(const std::vector<NamedFile> &inputs,
                          const std::vector<NamedFile> &outputs);

// Why a file cannot be written at `path` as the replace-whole routine writes
// it, or an empty string when it can: "the name is empty"; "it is a folder";
// "the folder F does not exist" (F as named, or "." for a bare name); "F is
// not a folder"; the system's reason when an existing file, or the folder of
// a new file or of the fresh file beside an existing one, may not be written.
// Links are followed as the routine follows them; a device or a pipe needs
// only to be writable.
std::string cannotWriteFile(const std::string &path);

// Why a folder to write files into cannot be had at `path`, or an empty
// string: an existing folder must be writable; a missing one must have a
// writable parent folder to be made in (one level, as mkdir makes it).
// "the name is empty"; "it is not a folder"; "the folder F does not exist";
// the system's reason.
std::string cannotWriteFolder(const std::string &path);

#endif
