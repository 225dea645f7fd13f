#include "surface/edges.h"

#include <algorithm>

#include "surface/surface.h"

std::vector<Side> sortedSides(const std::vector<std::array<int, 3>> &triangles) {
    std::vector<Side> sides;
    sides.reserve(3 * triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto &c = triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int a = c[static_cast<std::size_t>(k)], b = c[static_cast<std::size_t>((k + 1) % 3)];
            if (a == b) continue;
            if (k == 1 && c[2] == c[0]) continue;                  // the same pair as side 0
            if (k == 2 && (c[2] == c[1] || c[1] == c[0])) continue;  // as side 0 or 1
            sides.push_back({edgeKey(a, b), static_cast<int>(t)});
        }
    }
    std::sort(sides.begin(), sides.end());
    return sides;
}

void joinComponents(std::vector<int> &parent, int a, int b) {
    const int ra = componentRoot(parent, a);
    const int rb = componentRoot(parent, b);
    if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
}
