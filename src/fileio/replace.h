// Replacing a file whole or not at all: new content is written to a fresh
// file beside the target and put in its place only once it is complete and on
// the disk, so an interrupted or failed write leaves the old file as it was.
// Every file the programs write goes through here: the augmented mesh file,
// the pattern export, the mesh writers of src/meshio, the pictures, the
// sweep's tables, logs and sheet. The temporary name, what a target that is
// no plain file gets, and the clean-up of an interrupted write each have
// their one place in this file.
#ifndef ZORVIK_FILEIO_REPLACE_H
#define ZORVIK_FILEIO_REPLACE_H

#include <cstdio>
#include <functional>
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

// Fills a fresh file beside `target` through `fill`, which gets its path and
// returns false with `why` set when the content cannot be written, then puts
// it in place. Returns false with `why` (the system's reason, or fill's) after
// removing the fresh file when the file cannot be created, filled or put in
// place; the target is then as it was.
bool replaceWhole(const char *target,
                  const std::function<bool(const char *temp, std::string &why)> &fill,
                  std::string &why);

// The same through a stdio stream opened on the fresh file ("wb"): `fill`
// writes to it and returns false with `why` set when it fails. The stream is
// flushed and closed here; a failed write, flush or close gives the system's
// reason.
bool replaceWholeStream(const char *target,
                        const std::function<bool(std::FILE *out, std::string &why)> &fill,
                        std::string &why);

// A stream whose content takes the place of a target when it is closed. An
// existing regular file (the file a link leads to) is replaced by a complete
// copy written beside it, and only when it may be written; a new file is
// written in place and removed again when its content cannot be completed;
// anything else (a device, a pipe) is written directly. What the pattern
// export writes through.
struct WholeStream {
    std::FILE *file = nullptr;
    std::string temp;      // the copy being written, when it replaces a file
    std::string target;    // the file it replaces
    std::string created;   // a new file, removed when the content fails
};

// Opens `s` for `target`. Returns false with errno set when it cannot.
bool openWholeStream(const char *target, WholeStream &s);

// Closes `s` after its content was written (`err`: 0, or the error number of
// a write that failed) and puts the file in place. Returns 0 or the first
// error's number.
int closeWholeStream(WholeStream &s, int err);

// Writes `bytes` as the whole new content of `target`. Returns 0, or the
// error number when it cannot be written (the target is then as it was).
int writeWhole(const std::string &target, const std::string &bytes);

#endif
