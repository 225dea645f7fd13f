/*
 * Judges whether the parameters can be run and whether the levels have stayed finite.
 * parametersFault tests the parameters, then the step's bound, then the starting levels, and
 * returns the first failure as a phrase. firstNonFinite searches the store's five species arrays.
 * Both read the model's globals and change none of them.
 */
#include "rd/stability.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/store.h"
#include "rd/rd.h"

namespace {

std::string number(double x) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", x);
    return b;
}

// Whether any of n floats is an infinity or a NaN: all exponent bits set.
bool anyNonFinite(const float *x, int n) {
    unsigned bad = 0;
    for (int i = 0; i < n; ++i) {
        unsigned bits;
        std::memcpy(&bits, &x[i], sizeof bits);
        bad |= static_cast<unsigned>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad != 0;
}

}  // namespace

StabilityBound stabilityBound() {
    StabilityBound b;
    b.g = static_cast<double>(speed) * (static_cast<double>(p1) + 6.0 * Dg);
    // At speed 1 and p3 0.04, Ds can reach about 0.326 before this passes 2.
    b.s = static_cast<double>(speed) * (static_cast<double>(p3) + 6.0 * Ds);
    return b;
}

std::string boundFigures(const StabilityBound &b) {
    return "speed x (p1 + 6 Dg) = " + number(b.g) + ", speed x (p3 + 6 Ds) = " + number(b.s);
}

std::string parametersFault() {
    static const char *const names[5] = {"p1", "p2", "p3", "Dg", "Ds"};
    const float values[5] = {p1, p2, p3, Dg, Ds};
    for (int k = 0; k < 5; ++k)
        if (!std::isfinite(values[k]))
            return std::string("the parameter ") + names[k] + " is " + number(values[k]) +
                   ", not a finite number";
    const StabilityBound b = stabilityBound();
    if (!b.holds()) {
        std::string why = "the explicit step is unstable: ";
        // Negated as in holds(), so that a NaN figure is named too; b.g > 2 would miss it.
        if (!(b.g <= 2)) why += "speed x (p1 + 6 Dg) = " + number(b.g);
        if (!(b.g <= 2) && !(b.s <= 2)) why += " and ";
        if (!(b.s <= 2)) why += "speed x (p3 + 6 Ds) = " + number(b.s);
        return why + ", more than 2";
    }
    float g = 0, rr = 0;
    // The step divides by r, so it must not start at 0. A p2 of 1e-25 also fails: r shrinks with
    // its square and underflows in float.
    startLevels(g, rr);
    if (!std::isfinite(g) || !std::isfinite(rr) || rr == 0)
        return "the run would start from g = p2 / (2 p1) = " + number(g) +
               " and r = 0.02 g^3 / p2 = " + number(rr) +
               ", which must be finite with r not 0 (p1 and p2 not 0)";
    return "";
}

int firstNonFinite(const char *&species, float &value) {
    float *const levels[5] = {g1, g2, r, s1, s2};
    static const char *const names[5] = {"g1", "g2", "r", "s1", "s2"};
    bool any = false;
    for (float *x : levels) any = any || anyNonFinite(x, nfaces);
    if (!any) return -1;
    // Cells form the outer loop, so s2 of cell 3 is reported before g1 of cell 5.
    for (int i = 0; i < nfaces; ++i)
        for (int k = 0; k < 5; ++k)
            if (!std::isfinite(levels[k][i])) {
                species = names[k];
                value = levels[k][i];
                return i;
            }
    return -1;
}
