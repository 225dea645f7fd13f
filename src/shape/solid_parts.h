// The parts the solid modes are put together from (inside src/shape only):
// the painted surface's neighbourhoods, the paint's corner joins and pieces,
// the moves of the points, the two constructions, and the checks.
#ifndef ZORVIK_SHAPE_SOLID_PARTS_H
#define ZORVIK_SHAPE_SOLID_PARTS_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shape/solid.h"
#include "surface/edges.h"
#include "surface/surface.h"
#include "surface/vec3.h"

namespace solidparts {

// The triangles around each point and across each edge of an oriented
// 2-manifold.
struct Topology {
    Fans fans;                  // the triangles around each point (surface/edges.h)
    std::vector<int> across;    // [3 t + k]: the triangle across t's edge from corner k to corner k + 1, or -1
    long boundaryEdges = 0;     // edges of one triangle
    int firstBoundary = -1;     // 3 t + k of one of them, -1 when closed
};

// Fills `t` for `s` (corners must index `s.points`). Returns false with a
// one-line `error` naming the first place where `s` is not an oriented
// 2-manifold: a corner named twice, an edge run the same way by two triangles
// (three triangles on an edge, or two that disagree on its direction), or a
// point whose triangles form more than one fan.
bool buildTopology(const Surface &s, Topology &t, std::string &error);

// Joins light regions that meet only at a corner, as the manual in solid.h
// says, turning dark triangles light in `light` until every point has at most
// one fan of light triangles. Returns the number turned.
long joinCornerTouches(const Surface &s, const Topology &t, std::vector<std::uint8_t> &light);

// The light region's pieces: `of[t]` the piece of light triangle t (joined
// through edges to light triangles), -1 for dark ones; `area[p]` each
// piece's area.
struct Pieces {
    std::vector<int> of;
    std::vector<double> area;
};
Pieces lightPieces(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &light);

// For every point, where it moves for a value of 1: its angle-weighted unit
// normal times `sign` (+1 outward, -1 inward), divided by the fan's reach
// factor in that direction (see solid.h; at least 0.1, so a needle-sharp fan
// moves at most ten times the value). Triangles must have area.
std::vector<Vec3> unitMoves(const Surface &s, const Topology &t, double sign);

// The nearest place on a surface (CGAL's AABB tree over its triangles).
class Nearest {
public:
    explicit Nearest(const Surface &s);
    ~Nearest();
    Nearest(const Nearest &) = delete;
    Nearest &operator=(const Nearest &) = delete;
    // The point of the surface closest to `p`, and the unit normal of the
    // triangle it lies on.
    void closest(const Vec3 &p, Vec3 &point, Vec3 &normal) const;
    double distance(const Vec3 &p) const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

// Where the points of the triangles flagged in `sheet` go: point + value *
// move, for every point of such a triangle (others are left as they are).
std::vector<Vec3> movedPoints(const Surface &s, const std::vector<std::uint8_t> &sheet,
                              const std::vector<Vec3> &move, double value);

// Untangles the moved sheet where it folds. Moving every point along its
// normal folds the sheet where the value exceeds the distance to a sharp
// edge on the side it moves to (inward at a box's edge, outward in a
// hollow's crease) or the radius of a curve: a moved triangle turns over
// against its place on the surface, or two neighbours fold back on each
// other. Around such triangles (and a growing ring of neighbours while folds
// remain), each point is put repeatedly at the mean of its neighbours on the
// sheet (a point on the sheet's edge moved by the mean move of its
// neighbours along that edge) and carried back to the value's distance from the surface on the side
// `sign` says (`nearest` is the surface's). Gives up after a bounded number
// of rounds; the checks judge the result either way. Returns the number of
// points it moved (0 when nothing folds).
// `seeds` are sheet triangles to treat as tangled from the start (those a
// check found crossing).
long untangle(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &sheet,
              double value, double sign, const std::function<const Nearest &()> &nearest,
              const std::vector<int> &seeds, std::vector<Vec3> &moved);

// Carries `x` to the value's distance from the surface on the side `sign`
// says: to its nearest place on the surface plus the value along the way
// from there to `x` (along that triangle's normal when `x` lies on it or on
// the wrong side), repeated while the nearest place changes. Returns false
// when it has not settled after a few tries (no such place nearby: the value
// is beyond the object's size or curvature there).
bool carryToDistance(const Nearest &near, double value, double sign, Vec3 &x);

// Carries back every moved point of the sheet whose distance from the
// surface is off the value by more than half a percent (where another part
// of the surface comes closer than the point's own fan: in hollows, near
// edges), so that every moved point stands the value from the surface.
// Points that find no such place keep theirs. Returns how many moved.
long settleDistances(const Surface &s, const std::vector<std::uint8_t> &sheet, double value,
                     double sign, const Nearest &near, std::vector<Vec3> &moved);

// The relief: dark triangles as they are, light triangles on their moved
// points (`moved`, one per point of `s`), and a wall of two triangles on
// each edge between a light and a dark triangle. `out` holds the points of
// dark triangles first, then the moved points (from index `firstMoved`),
// none unused. `outLight` (when not null) gets one flag per triangle: 1 for
// the moved triangles and walls. `source` (when not null) gets one entry
// per triangle of `out`: the triangle of `s` that a moved triangle copies or a
// wall stands on, -1 for those that stay. The light region must have at most
// one fan at every point.
void buildRelief(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &light,
                 const std::vector<Vec3> &moved, Surface &out, std::vector<std::uint8_t> *outLight,
                 std::vector<int> *source, int &firstMoved);

// The shell: the triangles flagged in `keep` as they are, their copies on the
// moved points turned to face the other way, and a wall on every edge of the
// kept region (to an unkept triangle or to none). Points and `source` as
// buildRelief gives them.
void buildShell(const Surface &s, const Topology &t, const std::vector<std::uint8_t> &keep,
                const std::vector<Vec3> &moved, Surface &out, std::vector<int> *source,
                int &firstMoved);

// The outcome of checking a result.
struct CheckOutcome {
    enum Fault { none, notManifold, notClosed, crossesItself, boundsNoVolume };
    SolidChecks checks;
    bool ok = false;
    Fault fault = none;
    Vec3 where{};       // crossesItself: the centre of one of the crossing triangles
    double volume = 0;  // enclosed volume, when closed and ok
};

// What a failed check says about a body: "<body> would cross itself near
// (x, y, z)" and so on; `would` false gives the present tense ("<body>
// crosses itself ...") for a surface that is already so.
std::string describe(const CheckOutcome &c, const std::string &body, bool would = true);

// Checks `s` as the manual of solid.h lists: always manifold and free of
// self-intersection; when `mustClose`, also closed and bounding a volume of
// positive size. When it crosses itself and `crossing` is not null, that
// gets up to `most` pairs of crossing triangles (indices into `s`).
CheckOutcome checkSolid(const Surface &s, bool mustClose,
                        std::vector<std::pair<int, int>> *crossing = nullptr, int most = 1);

// The enclosed volume of a closed oriented surface (signed: positive when it
// faces outward).
double enclosedVolume(const Surface &s);

// The distance from each point of `result` from index `firstMoved` on to the
// surface of `nearest`: the lowest and highest. No moved point: both 0.
void measureMoves(const Nearest &nearest, const Surface &result, int firstMoved, double &low,
                  double &high);

// "(x, y, z)" with four significant digits: where a message points to.
std::string place(const Vec3 &p);

}  // namespace solidparts

#endif
