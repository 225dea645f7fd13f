// The files a zorvik-batch run writes, checked before any work: each can be
// written where it is named, none is an input or another output, the frame
// folder holds no frames of another run, and the renderer draws the
// picture's size.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "zorvik-batch/batch.h"
#include "base/targets.h"
#include "mesh/names.h"
#include "bridge/offscreen.h"

namespace {

// Whether `name` is a frame name ("frame-<digits>.png"), and its digits.
bool frameName(const std::string &name, std::string &digits) {
    const std::string head = "frame-", tail = ".png";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first frame in `folder` that this run would not write (another run's,
// whose padding or steps differ, so that the folder's frames would not make
// one time-lapse), or an empty string. The folder's other files are left
// alone.
std::string foreignFrame(const BatchOptions &o) {
    DIR *d = opendir(o.frames);
    if (d == nullptr) return std::string();
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    const std::size_t width = std::to_string(o.steps).size();
    for (const std::string &n : names) {
        std::string digits;
        if (!frameName(n, digits)) continue;
        if (digits.size() != width) return n;
        long long step = 0;
        for (char c : digits) step = step * 10 + (c - '0');
        if (step > o.steps || (step % o.every != 0 && step != o.steps)) return n;
    }
    return std::string();
}

}  // namespace

int checkBatchTargets(const BatchOptions &o) {
    if (o.check) return -1;  // writes nothing
    const std::pair<const char *, const char *> files[] = {
        {"-e", o.pattern}, {"--ply", o.coloured}, {"--png", o.picture}};
    for (const auto &[option, path] : files) {
        if (path == nullptr) continue;
        const std::string why = cannotWriteFile(path);
        if (!why.empty()) {
            printBatchFault(std::string("cannot write ") + option + " \"" + path + "\": " + why);
            return 2;
        }
    }
    if (o.frames != nullptr) {
        const std::string why = cannotWriteFolder(o.frames);
        if (!why.empty()) {
            printBatchFault(std::string("cannot write the frames into --frames \"") + o.frames +
                            "\": " + why);
            return 2;
        }
        const std::string other = foreignFrame(o);
        if (!other.empty()) {
            printBatchFault(std::string("the frame folder ") + o.frames + " holds " + other +
                            ", a frame of another run (this run writes " +
                            framePath("", 0, o.steps).substr(1) + " to " +
                            framePath("", o.steps, o.steps).substr(1) +
                            "); empty it or name another folder");
            return 2;
        }
    }

    // Nothing the user has is written over: no output is an input, or
    // another output.
    std::vector<NamedFile> inputs{{"the mesh", o.mesh}};
    if (o.params != nullptr) inputs.push_back({"the parameter file", o.params});
    std::vector<NamedFile> outputs;
    for (const auto &[option, path] : files)
        if (path != nullptr) outputs.push_back({option, path});
    if (writesAugmented(o.mesh)) outputs.push_back({"the augmented mesh file", augmentedName(o.mesh)});
    const std::string clash = sameFileFault(inputs, outputs);
    if (!clash.empty()) {
        printBatchFault(clash + "; name another file to write");
        return 2;
    }

    if (o.picture != nullptr || o.frames != nullptr) {
        bool tooLarge = false;
        const std::string why = pictureSizeFault(o.width, o.height, tooLarge);
        if (tooLarge) {
            printBatchFault("the picture " + why);
            return 2;
        }
        if (!why.empty()) {
            std::printf("zorvik-batch: cannot draw pictures: %s\n", why.c_str());
            return 1;
        }
    }
    return -1;
}
