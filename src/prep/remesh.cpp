#include "prep/remesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <CGAL/Polygon_mesh_processing/remesh.h>

#include "prep/cgal_mesh.h"
#include "prep/remesh_part.h"
#include "prep/thin.h"
#include "surface/edges.h"

namespace {

// The isotropic remesher splits edges above 4/3 of its target and collapses
// those below 4/5, so the mean edge it leaves is below the target: 0.92 to
// 0.95 of it on scans, machined parts and open surfaces of the CGAL and
// glmark2 data. Its target is the wanted mean edge times this ratio.
constexpr double kTargetPerMeanEdge = 1.07;
// An input of more than this many times the cells of the result is thinned
// before remeshing.
constexpr double kThinAbove = 8;

// The connected parts of `s` (triangles joined through shared points), each
// with its own points in their order, the largest first (in the order of
// their first triangles among parts of one size).
std::vector<Surface> parts(const Surface &s) {
    const std::vector<int> root = pointComponents(s.points.size(), s.triangles);
    std::vector<int> partOfRoot(s.points.size(), -1), local(s.points.size(), -1);
    std::vector<Surface> out;
    for (const auto &t : s.triangles) {
        int &p = partOfRoot[static_cast<std::size_t>(root[static_cast<std::size_t>(t[0])])];
        if (p < 0) {
            p = static_cast<int>(out.size());
            out.emplace_back();
        }
        Surface &part = out[static_cast<std::size_t>(p)];
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) {
            int &l = local[static_cast<std::size_t>(t[k])];
            if (l < 0) {
                l = static_cast<int>(part.points.size());
                part.points.push_back(s.points[static_cast<std::size_t>(t[k])]);
            }
            c[static_cast<std::size_t>(k)] = l;
        }
        part.triangles.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const Surface &a, const Surface &b) {
        return a.triangles.size() > b.triangles.size();
    });
    return out;
}

}  // namespace

bool remeshSurface(const Surface &in, Surface &out, const RemeshOptions &o, RemeshReport &report,
                   std::string &error) {
    report = RemeshReport{};
    if (!(o.edge > 0) || !std::isfinite(o.edge)) {
        error = "the edge length must be positive and finite";
        return false;
    }
    if (!isOrientedManifold(in)) {
        error = "the surface is not an oriented 2-manifold (repair it first)";
        return false;
    }
    if (o.asItComes) {
        cgalmesh::Mesh mesh;
        cgalmesh::toMesh(in, mesh);
        CGAL::Polygon_mesh_processing::isotropic_remeshing(mesh.faces(), o.edge, mesh);
        cgalmesh::toSurface(mesh, out);
        return true;
    }

    // A dense input (a scan remeshed to far fewer cells) is first thinned to
    // edges of half the target, keeping its topology, borders and creases:
    // the remesher's own collapses take several times as long for the same.
    const double target = o.edge * kTargetPerMeanEdge;
    const double cells = measureSize(in).area / (std::sqrt(3.0) / 4 * target * target);
    std::vector<Surface> pieces;
    if (static_cast<double>(in.triangles.size()) > kThinAbove * cells) {
        Surface thinned = in;
        thinSurface(thinned, target / 2, o.creaseAngle);
        pieces = parts(thinned);
    } else {
        pieces = parts(in);
    }

    // The parts are remeshed apart, each with only what it holds, on all
    // cores, the largest first so that the cores finish about together; a
    // part's result does not depend on which core made it.
    std::vector<Surface> results(pieces.size());
    std::vector<RemeshReport> kept(pieces.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t p; (p = next++) < pieces.size();)
            kept[p] = remeshing::remeshPart(pieces[p], o, target, results[p]);
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
        for (std::size_t c = 1; c < std::min(cores, pieces.size()); ++c) helpers.emplace_back(work);
        work();
    }

    out.points.clear();
    out.triangles.clear();
    for (std::size_t p = 0; p < results.size(); ++p) {
        const int offset = static_cast<int>(out.points.size());
        out.points.insert(out.points.end(), results[p].points.begin(), results[p].points.end());
        for (const auto &t : results[p].triangles)
            out.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
        report.creaseEdges += kept[p].creaseEdges;
        report.borderEdges += kept[p].borderEdges;
    }
    // A cell of no area (three corners on one line, as far as the written
    // coordinates tell) has no normal and no share of the surface: the rare
    // one the passes leave is flipped or closed away.
    removeNoAreaCells(out);
    return true;
}
