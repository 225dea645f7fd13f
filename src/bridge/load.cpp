#include "bridge/load.h"

#include "prep/describe.h"
#include "prep/prep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mesh/reader.h"
#include "mesh/store.h"
#include "bridge/surface_store.h"


bool loadAnyMesh(std::string &error) {
    if (readsAsPly(filename)) {
        readPLY();
        return true;
    }
    Surface s;
    ImportReport report;
    if (!importSurface(filename, s, report, error)) return false;
    const std::string nbs = derivedName(filename, DerivedFile::Augmented);
    std::printf("%s", describeImport(filename, report, nbs).c_str());
    // The cells in the order every program numbers them.
    RepairCounts counts;
    if (!numberAsZorvik(s, false, counts, error)) {
        if (error.empty() || error.back() != '.') error += '.';
        error = std::string("Error in ") + filename + ": " + error;
        return false;
    }
    std::printf("%s", describeRepair(counts).c_str());
    // As zorvik-prep places it: the view looks at the origin, and an object
    // modelled away from it would show in a corner of the window.
    std::printf("%s", describeCentre(centreSurface(s)).c_str());
    nbsfile = static_cast<char *>(std::calloc(nbs.size() + 1, 1));
    if (nbsfile == nullptr) {
        error = "Cannot allocate memory for the augmented mesh path.";
        return false;
    }
    std::memcpy(nbsfile, nbs.c_str(), nbs.size());
    storeSurface(s);
    return true;
}
