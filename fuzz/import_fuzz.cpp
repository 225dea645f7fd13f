// Fuzzes the import and the repair: any bytes as a mesh file of one of the
// formats zorvik-prep reads (the first byte picks the name's extension, so
// assimp's reader for it is tried first). Besides memory errors (ASan/UBSan)
// it checks the import's promises: a refusal is one sentence naming the file,
// and an accepted surface has triangles whose corners index its points, all
// finite; the repair of an accepted surface leaves an oriented 2-manifold or
// a refusal.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "prep/import.h"
#include "prep/repair.h"

namespace {

const char *const kExtensions[] = {".ply", ".stl", ".obj", ".off", ".gltf", ".glb", ".3mf", ".dae", ".3ds"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::size_t which = data[0] % (sizeof kExtensions / sizeof *kExtensions);
    // A file in memory (tmpfs), named with the extension.
    static const std::string base = "/dev/shm/zorvik-import-fuzz-" + std::to_string(getpid());
    const std::string path = base + kExtensions[which];
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    if (std::fclose(f) != 0) std::abort();

    Surface s;
    ImportReport report;
    std::string error;
    const bool ok = importSurface(path.c_str(), s, report, error);
    std::remove(path.c_str());
    if (!ok) {
        if (error.find(path) == std::string::npos || error.find('\n') != std::string::npos) {
            std::fprintf(stderr, "refusal without the file, or of more than a line: %s\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    if (s.triangles.empty()) std::abort();
    for (const auto &p : s.points)
        for (double x : p)
            if (!std::isfinite(x)) std::abort();
    for (const auto &t : s.triangles)
        for (int v : t)
            if (v < 0 || static_cast<std::size_t>(v) >= s.points.size()) std::abort();
    RepairCounts counts;
    if (repairSurface(s, RepairOptions(), counts, error) && !isOrientedManifold(s)) std::abort();
    return 0;
}
