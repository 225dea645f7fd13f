#include "prep/repair.h"

#include "surface/edges.h"
#include "surface/vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;

// Corners on one line up to the rounding of the coordinates: the triangle's
// height is below a billionth of its longest side (no normal, no angle).
bool zeroArea(const Surface &s, const Triangle &t) {
    const Point &a = s.points[static_cast<std::size_t>(t[0])];
    const Point &b = s.points[static_cast<std::size_t>(t[1])];
    const Point &c = s.points[static_cast<std::size_t>(t[2])];
    const double longest2 = std::max({norm2(minus(b, a)), norm2(minus(c, b)), norm2(minus(a, c))});
    const double twiceArea2 = norm2(cross(minus(b, a), minus(c, a)));
    // twiceArea / longest = height; compare squares to stay off sqrt.
    return twiceArea2 <= 1e-18 * longest2 * longest2;
}

// Hears the soup orientation's findings; CGAL copies the visitor, so it only
// points at the tallies.
struct OrientationTally : CGAL::Polygon_mesh_processing::Default_orientation_visitor {
    OrientationTally(std::vector<std::uint64_t> *e, long *v, std::vector<char> *r)
        : cutEdges(e), singularVertices(v), reversed(r) {}
    std::vector<std::uint64_t> *cutEdges;
    long *singularVertices;
    std::vector<char> *reversed;
    void non_manifold_edge(std::size_t a, std::size_t b, std::size_t) {
        cutEdges->push_back(edgeKey(static_cast<int>(a), static_cast<int>(b)));
    }
    void non_manifold_vertex(std::size_t, std::size_t) { ++*singularVertices; }
    void polygon_orientation_reversed(std::size_t t) { (*reversed)[t] ^= 1; }
};

}  // namespace

bool repairSurface(Surface &s, const RepairOptions &o, RepairCounts &counts, std::string &error) {
    counts = RepairCounts{};
    if (s.triangles.empty()) {
        s.points.clear();
        error = "the surface has no triangles";
        return false;
    }

    // Triangles that carry no surface, and repeats of earlier ones.
    std::vector<Triangle> kept;
    kept.reserve(s.triangles.size());
    for (const Triangle &t : s.triangles) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            ++counts.repeatedCorner;
        else if (zeroArea(s, t))
            ++counts.zeroArea;
        else
            kept.push_back(t);
    }
    {
        std::vector<std::pair<Triangle, int>> sorted(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            Triangle k = kept[i];
            std::sort(k.begin(), k.end());
            sorted[i] = {k, static_cast<int>(i)};
        }
        std::sort(sorted.begin(), sorted.end());
        std::vector<char> drop(kept.size(), 0);
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i].first == sorted[i - 1].first) {
                drop[static_cast<std::size_t>(sorted[i].second)] = 1;
                ++counts.duplicate;
            }
        std::size_t n = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (!drop[i]) kept[n++] = kept[i];
        kept.resize(n);
    }

    // Cut non-manifold edges and corners, and orient: the soup orientation of
    // CGAL adds a point for every extra fan of a corner. A surface that is
    // already an oriented 2-manifold (a scan, most exports) is left to the
    // faster check alone, since the orientation would find nothing to do.
    std::vector<char> reversed(kept.size(), 0);
    s.triangles.swap(kept);
    const bool manifold = isOrientedManifold(s);
    s.triangles.swap(kept);
    if (!manifold) {
        std::vector<std::uint64_t> cutEdges;
        const std::size_t before = s.points.size();
        OrientationTally tally(&cutEdges, &counts.nonManifoldVertices, &reversed);
        CGAL::Polygon_mesh_processing::orient_polygon_soup(
            s.points, kept, CGAL::parameters::visitor(tally));
        std::sort(cutEdges.begin(), cutEdges.end());
        counts.nonManifoldEdges =
            std::unique(cutEdges.begin(), cutEdges.end()) - cutEdges.begin();
        counts.verticesAdded = static_cast<long>(s.points.size() - before);
    }

    // Components through shared edges (now each edge has one or two triangles).
    const std::size_t nt = kept.size();
    std::vector<int> parent(nt);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> open(nt, 0);
    {
        const std::vector<Side> sides = sortedSides(kept);
        for (std::size_t i = 0; i < sides.size();) {
            std::size_t j = i + 1;
            while (j < sides.size() && sides[j].first == sides[i].first) {
                joinComponents(parent, sides[i].second, sides[j].second);
                ++j;
            }
            if (j == i + 1) open[static_cast<std::size_t>(sides[i].second)] = 1;
            i = j;
        }
    }

    // Per component: area, signed volume (about the bounding-box centre, to
    // keep the sum of large products from cancelling), whether it has a
    // border, and how many of its triangles the orientation reversed.
    Point centre{0, 0, 0};
    {
        Point low = s.points[static_cast<std::size_t>(kept.empty() ? 0 : kept[0][0])], high = low;
        for (const Triangle &t : kept)
            for (int v : t)
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], s.points[static_cast<std::size_t>(v)][k]);
                    high[k] = std::max(high[k], s.points[static_cast<std::size_t>(v)][k]);
                }
        for (int k = 0; k < 3; ++k) centre[k] = (low[k] + high[k]) / 2;
    }
    struct Part {
        double area = 0, volume = 0;
        long triangles = 0, reversed = 0;
        bool open = false;
    };
    std::vector<int> part(nt);
    std::vector<Part> parts;
    std::vector<int> partOfRoot(nt, -1);
    double total = 0;
    for (std::size_t t = 0; t < nt; ++t) {
        const auto r = static_cast<std::size_t>(componentRoot(parent, static_cast<int>(t)));
        if (partOfRoot[r] < 0) {
            partOfRoot[r] = static_cast<int>(parts.size());
            parts.emplace_back();
        }
        part[t] = partOfRoot[r];
        Part &p = parts[static_cast<std::size_t>(part[t])];
        const Point a = minus(s.points[static_cast<std::size_t>(kept[t][0])], centre);
        const Point b = minus(s.points[static_cast<std::size_t>(kept[t][1])], centre);
        const Point c = minus(s.points[static_cast<std::size_t>(kept[t][2])], centre);
        const double area = twiceArea(a, b, c) / 2;
        const auto n = cross(b, c);
        p.area += area;
        total += area;
        p.volume += (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / 6;
        ++p.triangles;
        p.reversed += reversed[t];
        p.open = p.open || open[t];
    }

    // Closed components face outward; open ones keep the majority's order.
    std::vector<char> flip(parts.size(), 0), dropPart(parts.size(), 0);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part &p = parts[i];
        flip[i] = p.open ? 2 * p.reversed > p.triangles : p.volume < 0;
        if (p.area < o.minComponentShare * total) {
            dropPart[i] = 1;
            ++counts.componentsDropped;
            counts.componentTriangles += p.triangles;
        }
    }

    std::vector<int> newIndex(s.points.size(), -1);
    s.triangles.clear();
    for (std::size_t t = 0; t < nt; ++t) {
        const auto i = static_cast<std::size_t>(part[t]);
        if (dropPart[i]) continue;
        Triangle tri = kept[t];
        if (flip[i]) std::swap(tri[1], tri[2]);
        if (reversed[t] != flip[i]) ++counts.reoriented;
        s.triangles.push_back(tri);
        for (int v : tri) newIndex[static_cast<std::size_t>(v)] = 0;
    }
    int next = 0;
    for (std::size_t v = 0; v < s.points.size(); ++v)
        if (newIndex[v] == 0) {
            newIndex[v] = next;
            s.points[static_cast<std::size_t>(next++)] = s.points[v];
        }
    s.points.resize(static_cast<std::size_t>(next));
    for (Triangle &t : s.triangles)
        for (int &v : t) v = newIndex[static_cast<std::size_t>(v)];

    if (s.triangles.empty()) {
        error = "no triangle is left after repair (" + std::to_string(counts.repeatedCorner) +
                " with a repeated corner, " + std::to_string(counts.zeroArea) +
                " of zero area, " + std::to_string(counts.duplicate) + " duplicate, " +
                std::to_string(counts.componentTriangles) + " in components below the area share)";
        return false;
    }
    return true;
}

bool numberAsZorvik(Surface &s, bool ply, RepairCounts &counts, std::string &error) {
    if (ply) return true;
    return repairSurface(s, RepairOptions{}, counts, error);
}
