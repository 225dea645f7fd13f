// Replacing a file whole or not at all: new content is written to a fresh
// file beside the target and put in its place only once it is complete and on
// the disk, so an interrupted or failed write leaves the old file as it was.
// Every file the programs write goes through here: the augmented mesh file,
// the pattern export, the mesh writers of src/meshio, the pictures, the
// sweep's tables, logs and sheet.
//
// What a target is decides how it is written, the same for every routine
// here: a symbolic link is followed to the file it leads to (a dangling link
// to the file it names), and that file is replaced, the link left as it is;
// a device or a named pipe is written directly, as it takes its content, and
// never renamed over; a folder is refused ("Is a directory"); an existing
// file we may not write is refused (the system's reason). A fresh file
// beside its target, and a new file written in place, is removed when SIGINT,
// SIGTERM or SIGHUP ends the program while it is being written
// (base/interrupt.h), so an interrupted run leaves no hidden partial file.
#ifndef ZORVIK_BASE_REPLACE_H
#define ZORVIK_BASE_REPLACE_H

#include <cstdio>
#include <functional>
#include <string>

// The file a write of `target` lands in: `path` is `target` with its chain of
// symbolic links followed (each relative link from its own folder). Returns
// false with errno set when a link cannot be read or the chain does not end
// (ELOOP).
bool followLinks(const char *target, std::string &path);

// Creates a fresh, empty file beside `target` (same folder, a hidden name of
// its own) with the mode (and, where allowed, the owner) of an existing
// target, or the mode a new file gets. Returns its path, or an empty string
// with errno set when it cannot be created.
std::string tempBeside(const char *target);

// Puts the completed file `temp` in place of `target` (a plain path, links
// already followed): forces it to the disk, then renames it over the target. Returns 0, or the error number after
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
    int token = -1;        // its hold for removal on an interruption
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
