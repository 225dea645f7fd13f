// Polygons cut into triangles, for every format's reader: the surface's one cut.
#include "prep/import_parts.h"
#include "mesh/polygon_cut.h"

namespace prepimport {

void cutPolygon(const std::vector<FloatPoint> &points, const long *c, std::size_t n,
                std::vector<std::array<long, 3>> &out) {
    ::cutPolygon([&points](long i) -> const FloatPoint & { return points[static_cast<std::size_t>(i)]; },
                 c, n, out);
}

}  // namespace prepimport
