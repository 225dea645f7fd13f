// Welding: the gathered points joined at equal float positions.
#include "prep/import_parts.h"

#include <algorithm>
#include <cstdint>

namespace prepimport {

namespace {

// A hash of a point's three floats, for the table of welded points.
std::uint64_t pointHash(const FloatPoint &p) {
    std::uint32_t c[3];
    std::memcpy(c, p.data(), sizeof c);
    std::uint64_t h = c[0];
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull ^ c[1];
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull ^ c[2];
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

}  // namespace

// Joins the gathered points at equal float positions (the same bits, -0 having
// been made +0) and numbers them in order of first use. Every corner is in
// range (checked by the gathering); there are fewer than 2^31 of them.
void weld(const Gathered &g, Surface &out, ImportReport &report) {
    out.points.clear();
    out.triangles.clear();
    out.triangles.reserve(g.triangles.size());
    // Open addressing over the welded points, at most half full.
    std::size_t slots = 16;
    while (slots < 2 * std::min(g.points.size(), 3 * g.triangles.size())) slots *= 2;
    std::vector<int> table(slots, -1);
    std::vector<FloatPoint> welded;
    std::vector<int> renumbered(g.points.size(), -1);
    for (const auto &t : g.triangles) {
        std::array<int, 3> corners{};
        for (int k = 0; k < 3; ++k) {
            const auto source = static_cast<std::size_t>(t[static_cast<std::size_t>(k)]);
            int &known = renumbered[source];
            if (known < 0) {
                const FloatPoint &p = g.points[source];
                std::size_t slot = pointHash(p) & (slots - 1);
                while (table[slot] >= 0 && !samePoint(welded[static_cast<std::size_t>(table[slot])], p))
                    slot = (slot + 1) & (slots - 1);
                if (table[slot] < 0) {
                    table[slot] = static_cast<int>(welded.size());
                    welded.push_back(p);
                }
                known = table[slot];
            }
            corners[static_cast<std::size_t>(k)] = known;
        }
        out.triangles.push_back(corners);
    }
    out.points.reserve(welded.size());
    for (const FloatPoint &p : welded) out.points.push_back({p[0], p[1], p[2]});
    report.triangles = static_cast<long>(out.triangles.size());
    report.pointsAfter = static_cast<long>(out.points.size());
}

}  // namespace prepimport
