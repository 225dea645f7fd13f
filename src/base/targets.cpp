/*
 * Checks output names before anything is written, and creates nothing itself. For clashes, a name
 * is resolved through followLinks into an Identity, and identities are compared directly or
 * through a string key. For writability, the checks walk the same cases as the replace routines:
 * links, folder, device, existing file, new file. Faults come back as text, with an empty string
 * for none, and describe the file system only as it was at the call.
 */
#include "base/targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/replace.h"

namespace {

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file by what it is: its device and inode when it exists, else the place
// it would be made at (the real folder and the name).
struct Identity {
    // Stays false for an empty name, and same() then matches it with nothing, not even another
    // empty name.
    bool valid = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string place;
};

Identity identify(const std::string &name) {
    Identity id;
    if (name.empty()) return id;
    std::string path;
    // A chain of links that cannot be followed falls back to the name as given, so the name still
    // gets an identity.
    if (!followLinks(name.c_str(), path)) path = name;
    id.valid = true;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::string base = baseOf(path);
    while (!base.empty() && base.back() == '/') base.pop_back();
    // realpath needs an existing folder, which is why only the folder is resolved and the name
    // added after. From /w, both "a.txt" and "./a.txt" become "/w/a.txt". When the folder is
    // missing too, the spelling of the path is all there is to compare. The returned buffer is
    // malloc'd and freed here.
    if (char *real = realpath(folderOf(path).c_str(), nullptr)) {
        id.place = std::string(real) + "/" + base;
        std::free(real);
    } else {
        id.place = path;
    }
    return id;
}

bool same(const Identity &a, const Identity &b) {
    if (!a.valid || !b.valid || a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.place == b.place;
}

// Callers set errno to 0 before their first system call, so an old error is not reported; a 0 left
// here reads as EIO.
std::string reason() { return std::strerror(errno != 0 ? errno : EIO); }

// The folder `dir` (as named) must exist, be a folder and take new files.
std::string folderFault(const std::string &dir) {
    struct stat st;
    errno = 0;
    if (stat(dir.c_str(), &st) != 0)
        return errno == ENOENT ? "the folder " + dir + " does not exist" : dir + ": " + reason();
    if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
    // Making a file in a folder takes both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) return "the folder " + dir + ": " + reason();
    return std::string();
}

}  // namespace

bool sameFile(const std::string &a, const std::string &b) { return same(identify(a), identify(b)); }

std::string sameFileFault(const std::vector<NamedFile> &inputs,
                          const std::vector<NamedFile> &outputs) {
    // Files by their identity's key, so that a sweep's thousands of outputs
    // are compared in one pass.
    auto key = [](const Identity &id) {
        // The leading letter keeps inode keys apart from place keys and makes a key never empty.
        // Device 5, inode 12 gives "i5:12"; without the colon, 1 and 23 would look like 12 and 3.
        std::string k(1, id.exists ? 'i' : 'p');
        if (id.exists) {
            k += std::to_string(id.dev);
            k += ':';
            k += std::to_string(id.ino);
        } else {
            k += id.place;
        }
        return k;
    };
    std::unordered_map<std::string, std::size_t> input;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Identity id = identify(inputs[k].path);
        // emplace keeps the first of two inputs that are one file, so the fault names the earlier
        // one.
        if (id.valid) input.emplace(key(id), k);
    }
    // An entry left empty marks an output without a valid identity, which the second loop skips.
    std::vector<std::string> keys(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Identity id = identify(outputs[i].path);
        if (!id.valid) continue;
        keys[i] = key(id);
        if (const auto in = input.find(keys[i]); in != input.end())
            return outputs[i].what + " " + outputs[i].path + " is " + inputs[in->second].what +
                   " " + inputs[in->second].path;
    }
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (keys[i].empty()) continue;
        // When the key is already there, emplace inserts nothing and `at` leads to the earlier
        // output, so the message can name both.
        const auto [at, fresh] = seen.emplace(keys[i], i);
        if (!fresh)
            return outputs[at->second].what + " " + outputs[at->second].path + " and " +
                   outputs[i].what + " " + outputs[i].path + " are one file";
    }
    return std::string();
}

std::string cannotWriteFile(const std::string &name) {
    if (name.empty()) return "the name is empty";
    errno = 0;
    std::string path;
    if (!followLinks(name.c_str(), path)) return reason();
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        if (access(path.c_str(), W_OK) != 0) return reason();
        if (!S_ISREG(st.st_mode)) return std::string();  // a device or a pipe
        // The fresh copy is made beside it.
        if (access(folderOf(path).c_str(), W_OK | X_OK) != 0)
            return "the folder " + folderOf(path) + ": " + reason();
        return std::string();
    }
    // Without this, folderOf("out/") would give "out" and the fault would be about a missing
    // folder instead of the name.
    if (!path.empty() && path.back() == '/') return "the name ends in /, as a folder's does";
    return folderFault(folderOf(path));
}

std::string cannotWriteFolder(const std::string &name) {
    if (name.empty()) return "the name is empty";
    struct stat st;
    errno = 0;
    if (stat(name.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return "it is not a folder";
        if (access(name.c_str(), W_OK | X_OK) != 0) return reason();
        return std::string();
    }
    // Only ENOENT means the folder is still to be made; after another error its parent says
    // nothing useful.
    if (errno != ENOENT) return reason();
    // Trailing slashes go first, or the parent of "out/" would come out as "out" rather than ".";
    // the size test keeps "/" itself.
    std::string trimmed = name;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return folderFault(folderOf(trimmed));
}
