// Reads generated closed meshes (a torus of quads split into triangles; vertex
// float x y z, face list uchar int) of about 20 thousand and 1.3 million faces,
// in ascii and binary little-endian, through the PLY library's callbacks, the
// values stored as the mesh reader stores them: into row tables indexed by
// counters, with the same accessor calls per value. In the same run a baseline
// reads the same bytes into memory and, for ascii, parses the same numbers with
// std::from_chars in one loop. At the end a table gives MB/s, the library's
// speed as a fraction of the baseline's, and the cost per face at 1.3M faces
// against 20k.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ply/ply.h"

namespace {

// One generated mesh with what the benchmarks must find in it: the counts written into it, which a
// library read is checked against, and its size on disk, which sets how much the baseline reads
// and what MB/s is worked out from.
struct MeshFile {
    std::string label;  // "20k" or "1.3M"
    bool ascii;
    std::string path;
    long nvertices, nfaces;
    long long bytes;
};

// ---- the stores and the callbacks, as the mesh reader has them ----

std::vector<float> vertexRows;  // nvertices rows of 3
std::vector<int> faceRows;      // nfaces rows of 3
// Bounds for the callbacks' writes into the row tables. prepareStore sets them from the mesh, then
// each library read sets them again from the file's header, so the tables must already hold that
// many rows.
long nvertices = 0, nfaces = 0;
// Where the next value goes. The callbacks get one value at a time and keep their place here
// between calls, so the four must be back at 0 before each read.
int vertex = 0, axis = 0, face = 0, fvertex = 0;
float maxv = -100, minv = 100;
e_ply_type vertex_t, face_length_t, face_value_t;

// Runs once per coordinate, in file order. The fifth value of a file arrives with vertex 1 and
// axis 1 and lands in slot 1 * 3 + 1 = 4.
int vertex_cb(p_ply_argument argument) {
    long last;
    // The number given when the callback was registered: 1 for z, 0 for x and y. It tells the
    // callback that the row is complete.
    ply_get_argument_user_data(argument, nullptr, &last);
    p_ply_property property;
    ply_get_argument_property(argument, &property, nullptr, nullptr);
    ply_get_property_info(property, nullptr, &vertex_t, nullptr, nullptr);
    float v = (float)ply_get_argument_value(argument);
    if (vertex < nvertices && axis < 3) vertexRows[vertex * 3 + axis] = v;
    if (v > maxv) maxv = v;
    if (v < minv) minv = v;
    axis++;
    if (last) {
        vertex++;
        axis = 0;
    }
    // Returning 0 would make the library stop reading.
    return 1;
}

// Runs once for a face's list length and once for each of its corners, so a triangle makes four
// calls, with index -1, 0, 1 and 2.
int face_cb(p_ply_argument argument) {
    p_ply_property property;
    long index;
    ply_get_argument_property(argument, &property, nullptr, &index);
    ply_get_property_info(property, nullptr, nullptr, &face_length_t, &face_value_t);
    // Index -1 carries the list length, which is not a corner. Corners past the third are passed
    // over, as a row has room for three.
    if (index < 0 || index > 2) return 1;
    if (face < nfaces) faceRows[face * 3 + fvertex] = (int)ply_get_argument_value(argument);
    fvertex++;
    if (index == 2) {
        face++;
        fvertex = 0;
    }
    return 1;
}

// One complete read: open, header, body and close are all inside the measured time. It succeeds
// only if the callbacks counted as many vertices and faces as were written.
bool readThroughLibrary(const MeshFile &m) {
    vertex = axis = face = fvertex = 0;
    p_ply ply = ply_open(m.path.c_str(), nullptr, 0, nullptr);
    // The header has to be read before callbacks are set, since they attach to the elements and
    // properties it declares.
    if (!ply || !ply_read_header(ply)) return false;
    // The return value is the number of elements of that kind in the header, or 0 if the property
    // is not there; asking once, for x, is enough.
    nvertices = ply_set_read_cb(ply, "vertex", "x", vertex_cb, nullptr, 0);
    ply_set_read_cb(ply, "vertex", "y", vertex_cb, nullptr, 0);
    ply_set_read_cb(ply, "vertex", "z", vertex_cb, nullptr, 1);
    nfaces = ply_set_read_cb(ply, "face", "vertex_indices", face_cb, nullptr, 0);
    bool ok = ply_read(ply) == 1;
    ply_close(ply);
    return ok && vertex == m.nvertices && face == m.nfaces;
}

// ---- the baseline ----

std::vector<char> bytes;

// Loads the whole file into `bytes`, which keeps its memory between iterations. A file shorter
// than expected gives false.
bool readBytes(const MeshFile &m) {
    int fd = open(m.path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bytes.resize((size_t)m.bytes);
    size_t got = 0;
    // read() may deliver less than asked for, so the loop goes on from where the last call
    // stopped; 0 means end of file, a negative value an error.
    while (got < bytes.size()) {
        ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
        if (r <= 0) break;
        got += (size_t)r;
    }
    close(fd);
    return got == bytes.size();
}

// std::from_chars does not skip leading white space, so this has to run before each number. It
// stops at `end` at the latest.
inline const char *skipBlanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) p++;
    return p;
}

// Parses the ascii body with std::from_chars, storing like the library run.
bool parseBaseline(const MeshFile &m) {
    const char *p = bytes.data(), *end = p + bytes.size();
    static const char marker[] = "end_header\n";
    // The length leaves out the string's closing null, which the file does not contain: sizeof is
    // 12, the text searched for 11 characters.
    const char *h = std::search(p, end, marker, marker + sizeof marker - 1);
    if (h == end) return false;
    p = h + sizeof marker - 1;
    for (long i = 0; i < m.nvertices; i++) {
        for (int k = 0; k < 3; k++) {
            float v;
            p = skipBlanks(p, end);
            auto r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) return false;
            p = r.ptr;
            vertexRows[i * 3 + k] = v;
            if (v > maxv) maxv = v;
            if (v < minv) minv = v;
        }
    }
    for (long i = 0; i < m.nfaces; i++) {
        int n;
        p = skipBlanks(p, end);
        auto r = std::from_chars(p, end, n);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        // All n numbers are parsed, even those not stored, so that p stands at the next face's
        // length afterwards.
        for (int k = 0; k < n; k++) {
            int v;
            p = skipBlanks(p, end);
            r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) return false;
            p = r.ptr;
            if (k < 3) faceRows[i * 3 + k] = v;
        }
    }
    return true;
}

// ---- benchmarks ----

void prepareStore(const MeshFile &m) {
    // Sized before the timed loop, so allocating the tables is not measured. The 20k mesh has 10
    // 000 vertices and 20 000 faces, so 30 000 floats and 60 000 ints.
    vertexRows.assign((size_t)m.nvertices * 3, 0.0f);
    faceRows.assign((size_t)m.nfaces * 3, 0);
    nvertices = m.nvertices;
    nfaces = m.nfaces;
}

void BM_Library(benchmark::State &state, const MeshFile *m) {
    prepareStore(*m);
    for (auto _ : state) {
        if (!readThroughLibrary(*m)) {
            state.SkipWithError("the library did not read the whole mesh");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        // Nothing reads the tables afterwards; this keeps the compiler from dropping the stores.
        benchmark::DoNotOptimize(vertexRows.data());
        benchmark::DoNotOptimize(faceRows.data());
    }
    state.SetBytesProcessed(state.iterations() * m->bytes);
    // An inverted rate is time divided by faces: 20 000 faces in 2 ms an iteration come to 1e-7 s,
    // or 100 ns a face.
    state.counters["ns_per_face"] = benchmark::Counter(
        (double)m->nfaces * (double)state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Baseline(benchmark::State &state, const MeshFile *m) {
    prepareStore(*m);
    for (auto _ : state) {
        // For a binary mesh the test ends after readBytes: the baseline is then the bare file
        // read, with no value converted or stored.
        if (!readBytes(*m) || (m->ascii && !parseBaseline(*m))) {
            state.SkipWithError("the baseline failed");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(vertexRows.data());
        benchmark::DoNotOptimize(faceRows.data());
    }
    state.SetBytesProcessed(state.iterations() * m->bytes);
    state.counters["ns_per_face"] = benchmark::Counter(
        (double)m->nfaces * (double)state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- the meshes ----

// A torus of n by k quads, each split into two triangles: closed, every edge
// shared by exactly two faces.
bool writeTorus(const std::string &path, e_ply_storage_mode mode, int n, int k) {
    p_ply ply = ply_create(path.c_str(), mode, nullptr, 0, nullptr);
    if (!ply) return false;
    // The order of these declarations is the order in which ply_write expects the values below:
    // all vertices first, then all faces.
    ply_add_element(ply, "vertex", (long)n * k);
    ply_add_scalar_property(ply, "x", PLY_FLOAT);
    ply_add_scalar_property(ply, "y", PLY_FLOAT);
    ply_add_scalar_property(ply, "z", PLY_FLOAT);
    ply_add_element(ply, "face", 2L * n * k);
    ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT);
    ply_write_header(ply);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; i++) {
        double u = 2 * pi * i / n;
        for (int j = 0; j < k; j++) {
            double v = 2 * pi * j / k;
            // The ring has radius 3 and the tube radius 1, so x and y stay within -4 to 4 and z
            // within -1 to 1.
            ply_write(ply, (3 + std::cos(v)) * std::cos(u));
            ply_write(ply, (3 + std::cos(v)) * std::sin(u));
            ply_write(ply, std::sin(v));
        }
    }
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < k; j++) {
            // Vertex (i, j) has number i * k + j, and the remainders close the surface at both
            // seams. With n = k = 100, the last quad (99, 99) has a = 9999, b = 9900, c = 99 and d
            // = 0.
            long a = (long)i * k + j, b = (long)i * k + (j + 1) % k;
            long c = (long)((i + 1) % n) * k + j, d = (long)((i + 1) % n) * k + (j + 1) % k;
            // Each 3 is a list length. The triangles a c d and a d b run along the shared diagonal
            // in opposite directions, so both face the same way.
            for (long t : {3L, a, c, d, 3L, a, d, b}) ply_write(ply, (double)t);
        }
    }
    return ply_close(ply) == 1;
}

// Makes a new folder under TMPDIR, or under /tmp if that is unset or empty. An empty result means
// failure.
std::string tempDir() {
    const char *t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/zorvik-ply-bench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
    // null.
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

// Keeps every run's time, then prints the comparison table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // Averages over repetitions and failed runs stay out of the maps; the table then
            // leaves out a mesh that lacks either of its two times.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // The key must equal the registered name, such as library/ascii/20k, for main to find
            // it, so a timing suffix is cut off.
            std::string name = r.benchmark_name();
            size_t slash = name.find("/real_time");
            if (slash != std::string::npos) name.erase(slash);
            real[name] = r.real_accumulated_time / (double)r.iterations;
            cpu[name] = r.cpu_accumulated_time / (double)r.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> real, cpu;  // seconds per iteration
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string dir = tempDir();
    if (dir.empty()) {
        std::printf("cannot create a temporary folder\n");
        return 1;
    }
    struct Size { const char *label; int n, k; };
    // Faces are 2 * n * k: 2 * 100 * 100 = 20 000 and 2 * 1000 * 650 = 1 300 000.
    const Size sizes[] = {{"20k", 100, 100}, {"1.3M", 1000, 650}};
    std::vector<MeshFile> files;
    for (const Size &s : sizes) {
        for (bool ascii : {true, false}) {
            MeshFile m;
            m.label = s.label;
            m.ascii = ascii;
            m.path = dir + "/torus_" + s.label + (ascii ? "_ascii" : "_le") + ".ply";
            m.nvertices = (long)s.n * s.k;
            m.nfaces = 2L * s.n * s.k;
            if (!writeTorus(m.path, ascii ? PLY_ASCII : PLY_LITTLE_ENDIAN, s.n, s.k)) {
                std::printf("cannot write %s\n", m.path.c_str());
                return 1;
            }
            struct stat st;
            // The size is final here because writeTorus has closed the file.
            stat(m.path.c_str(), &st);
            m.bytes = (long long)st.st_size;
            files.push_back(m);
        }
    }
    // A second loop, because the benchmarks keep pointers into `files`: another push_back could
    // move its elements. The vector must also stay unchanged until the runs are over.
    for (const MeshFile &m : files) {
        std::string name = std::string(m.ascii ? "ascii" : "binary") + "/" + m.label;
        benchmark::RegisterBenchmark(("library/" + name).c_str(), BM_Library, &m)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("baseline/" + name).c_str(), BM_Baseline, &m)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The machine may be shared: the table gives CPU time (the thread's own
    // work, system time of its reads included) and wall-clock time.
    for (int useCpu = 1; useCpu >= 0; useCpu--) {
        const std::map<std::string, double> &t = useCpu ? reporter.cpu : reporter.real;
        std::printf("\n%s time\n%-12s %7s %13s %14s %7s %8s\n", useCpu ? "CPU" : "Wall-clock",
                    "mesh", "MB", "library MB/s", "baseline MB/s", "ratio", "ns/face");
        std::map<std::string, double> perFace;
        for (const MeshFile &m : files) {
            std::string name = std::string(m.ascii ? "ascii" : "binary") + "/" + m.label;
            auto lib = t.find("library/" + name);
            auto base = t.find("baseline/" + name);
            // Happens when a benchmark failed or a filter on the command line left it out.
            if (lib == t.end() || base == t.end()) continue;
            double mb = (double)m.bytes / 1e6;
            perFace[name] = lib->second * 1e9 / (double)m.nfaces;
            // Both sides handle the same bytes, so the ratio of speeds is the inverse ratio of
            // times: 10 ms for the baseline against 40 ms for the library prints 0.25x.
            std::printf("%-12s %7.1f %13.0f %14.0f %6.2fx %8.1f\n", name.c_str(), mb,
                        mb / lib->second, mb / base->second, base->second / lib->second,
                        perFace[name]);
        }
        for (const char *format : {"ascii", "binary"}) {
            std::string small = std::string(format) + "/20k";
            std::string large = std::string(format) + "/1.3M";
            // A value near 1 means that reading time grows in step with the number of faces.
            if (perFace.count(small) && perFace.count(large))
                std::printf("%s: cost per face at 1.3M / at 20k = %.2f\n", format,
                            perFace[large] / perFace[small]);
        }
    }
    // The files go first, since rmdir removes only an empty folder.
    for (const MeshFile &m : files) std::remove(m.path.c_str());
    rmdir(dir.c_str());
    return 0;
}
