// The activator weights of a direction field, over the mesh in the store.
#include <array>
#include <cmath>
#include <vector>

#include "bridge/directed.h"
#include "mesh/store.h"
#include "surface/vec3.h"

namespace {

Vec3 point(int v) { return {vertices[v][0], vertices[v][1], vertices[v][2]}; }

// The edge of cell i behind each neighbour slot: the corners it shares with
// the cell in the slot; self slots (open edges) take the edges no other slot
// covers, in corner order, as the weight derivation gives them.
void slotEdges(int i, int edge[3][2]) {
    const int *c = faces[i];
    bool covered[3] = {false, false, false};
    bool known[3] = {false, false, false};
    for (int s = 0; s < 3; ++s) {
        const int k = neighbours[i][s];
        if (k == i) continue;
        const int *d = faces[k];
        for (int e = 0; e < 3; ++e) {
            const int a = c[e], b = c[(e + 1) % 3];
            const bool hasA = d[0] == a || d[1] == a || d[2] == a;
            const bool hasB = d[0] == b || d[1] == b || d[2] == b;
            if (hasA && hasB && !covered[e]) {
                covered[e] = true;
                edge[s][0] = a;
                edge[s][1] = b;
                known[s] = true;
                break;
            }
        }
    }
    int open = 0;
    for (int s = 0; s < 3; ++s) {
        if (known[s]) continue;
        while (open < 2 && covered[open]) ++open;
        edge[s][0] = c[open];
        edge[s][1] = c[(open + 1) % 3];
        covered[open] = true;
    }
}

}  // namespace

void directWeights(const std::vector<std::array<double, 3>> &dir,
                   const std::vector<double> &strength, double anisotropy) {
    allocGDiffusion();
    const double logRatio = anisotropy * std::log(kMostRatio);
    for (int i = 0; i < nfaces; ++i) {
        const int *c = faces[i];
        const Vec3 p0 = point(c[0]), p1 = point(c[1]), p2 = point(c[2]);
        const Vec3 normal = unitByDivision(triangleNormal(p0, p1, p2));
        const auto at = static_cast<std::size_t>(i);
        const double held = at < strength.size() ? strength[at] : 0;
        const double ratio = std::exp(logRatio * held);
        const Vec3 d = at < dir.size() ? dir[at] : Vec3{0, 0, 0};
        int edge[3][2];
        slotEdges(i, edge);
        double w[3], sum = 0;
        for (int s = 0; s < 3; ++s) {
            const Vec3 e = minus(point(edge[s][1]), point(edge[s][0]));
            // The normal to the edge in the cell's plane: the way material
            // crosses it.
            const Vec3 across = unitByDivision(cross(normal, e));
            const double cosine = dot(across, d);
            const double factor = ratio * cosine * cosine + (1 - cosine * cosine);
            w[s] = norm(e) * factor;
            sum += w[s];
        }
        for (int s = 0; s < 3; ++s)
            gdiffusion[i][s] = sum > 0 ? static_cast<float>(3 * w[s] / sum) : 1.0f;
    }
}
