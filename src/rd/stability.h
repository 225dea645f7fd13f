// What can be told of the parameters before a step runs, and the check for
// levels that stopped being finite, shared by every program that steps.
#ifndef ZORVIK_RD_STABILITY_H
#define ZORVIK_RD_STABILITY_H

#include <string>

// The explicit step's stability bound for the parameters as they stand (p1
// p2 p3 Dg Ds and speed). With diffusion weights that sum to 3 per cell, the
// decay and diffusion of a step have row sums of at most speed x (p + 6 D);
// forward Euler keeps them from growing only while that is at most 2. The
// bound says nothing of the reaction: an activator whose self-enhancement
// outruns its inhibitor can still run away within it.
struct StabilityBound {
    double g = 0;  // speed x (p1 + 6 Dg), for g1 and g2
    double s = 0;  // speed x (p3 + 6 Ds), for s1 and s2
    bool holds() const { return g <= 2 && s <= 2; }  // false for a NaN too
};
StabilityBound stabilityBound();

// "speed x (p1 + 6 Dg) = 0.34, speed x (p3 + 6 Ds) = 1.24": the two figures.
std::string boundFigures(const StabilityBound &b);

// Why the parameters cannot be run at all, before any step: one phrase
// naming the bound that fails ("the explicit step is unstable: speed x (p3 +
// 6 Ds) = 2.44, more than 2"), or the start that is not finite ("the start g
// = p2 / (2 p1) = inf is not finite"); empty when neither. A parameter that
// is not a finite number is named first.
std::string parametersFault();

// The first cell, in cell order, whose g1, g2, r, s1 or s2 is not finite,
// with the species' name and value; -1 when every level is finite. A
// branch-free pass over each species first, so that the check costs little
// beside a step.
int firstNonFinite(const char *&species, float &value);

#endif
