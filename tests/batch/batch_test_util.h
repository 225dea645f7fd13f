// Helpers of the zorvik-batch tests: the program's path, a generated closed
// mesh, a parameter file, and a reader of whole PLY files through our library.
#ifndef ZORVIK_BATCH_TEST_UTIL_H
#define ZORVIK_BATCH_TEST_UTIL_H

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ply/ply.h"
#include "proc.h"

namespace batchtest {

inline const std::string kBatch = ZORVIK_BATCH;
inline const std::string kFixtures = BATCH_FIXTURES;

// Writes an ascii torus of nu x nv quads, each split in two cells: a closed
// mesh of 2 nu nv cells with no neighbours or normals, so a run derives them.
inline void writeTorus(const std::string &path, int nu, int nv) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    std::fprintf(f,
                 "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %d\nproperty list uchar int vertex_indices\n"
                 "end_header\n",
                 nu * nv, 2 * nu * nv);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double u = 2 * pi * i / nu, v = 2 * pi * j / nv;
            std::fprintf(f, "%.6f %.6f %.6f\n", (1 + 0.4 * std::cos(v)) * std::cos(u),
                         (1 + 0.4 * std::cos(v)) * std::sin(u), 0.4 * std::sin(v));
        }
    auto at = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            std::fprintf(f, "3 %d %d %d\n", at(i, j), at(i + 1, j), at(i + 1, j + 1));
            std::fprintf(f, "3 %d %d %d\n", at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    std::fclose(f);
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> dirEntries(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

inline void writeText(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Runs zorvik-batch in `dir` with no standard input.
inline int runBatch(const std::vector<std::string> &args, const std::string &dir,
                    std::string &out, std::string *err = nullptr) {
    std::vector<std::string> argv{kBatch};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string e;
    const int status = testproc::run(argv, "", out, e, dir, 120);
    if (err != nullptr) *err = e;
    return status;
}

// A PLY file as read through our library: the header's elements with their
// properties ("name type" or "name list ltype vtype"), and every value of every
// property in file order, list lengths included.
struct PlyFile {
    bool ok = false;
    std::string format;
    std::map<std::string, long> counts;
    std::map<std::string, std::vector<std::string>> properties;
    std::map<std::string, std::vector<double>> values;  // "element.property"
};

inline int collect(p_ply_argument a) {
    void *p = nullptr;
    ply_get_argument_user_data(a, &p, nullptr);
    static_cast<std::vector<double> *>(p)->push_back(ply_get_argument_value(a));
    return 1;
}

inline PlyFile readPly(const std::string &path) {
    static const char *const types[] = {"int8",   "uint8",  "int16",  "uint16", "int32",
                                        "uint32", "float32", "float64", "char",  "uchar",
                                        "short",  "ushort", "int",    "uint",   "float",
                                        "double", "list"};
    PlyFile r;
    p_ply ply = ply_open(path.c_str(), nullptr, 0, nullptr);
    if (ply == nullptr) return r;
    if (!ply_read_header(ply)) {
        ply_close(ply);
        return r;
    }
    for (p_ply_element e = ply_get_next_element(ply, nullptr); e != nullptr;
         e = ply_get_next_element(ply, e)) {
        const char *en = nullptr;
        long n = 0;
        ply_get_element_info(e, &en, &n);
        r.counts[en] = n;
        for (p_ply_property p = ply_get_next_property(e, nullptr); p != nullptr;
             p = ply_get_next_property(e, p)) {
            const char *pn = nullptr;
            e_ply_type t, lt, vt;
            ply_get_property_info(p, &pn, &t, &lt, &vt);
            r.properties[en].push_back(t == PLY_LIST ? std::string(pn) + " list " + types[lt] +
                                                           " " + types[vt]
                                                     : std::string(pn) + " " + types[t]);
            r.values[std::string(en) + "." + pn];
        }
    }
    for (auto &[key, vec] : r.values) {
        const std::size_t dot = key.find('.');
        ply_set_read_cb(ply, key.substr(0, dot).c_str(), key.substr(dot + 1).c_str(), collect,
                        &vec, 0);
    }
    r.ok = ply_read(ply) != 0;
    ply_close(ply);
    // The format line, from the file itself.
    const std::string text = testproc::slurp(path);
    const std::size_t f = text.find("format ");
    if (f != std::string::npos) r.format = text.substr(f + 7, text.find('\n', f) - f - 7);
    return r;
}

// Width and height of a PNG file, from its header; 0, 0 when it is no PNG.
inline std::pair<unsigned, unsigned> pngSize(const std::string &bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto be32 = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {be32(16), be32(20)};
}

}  // namespace batchtest

#endif
