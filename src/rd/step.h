// The two passes of one step of the stripe model, written once for any
// evaluation type E. Every formula is evaluated from its stored 32-bit operands
// in E, left to right, and rounded to float once, when it is stored. The model
// runs them with E = long double; the step benchmark also runs them with
// E = double as its baseline. Internal to the model and its benchmark.
#ifndef ZORVIK_RD_STEP_H
#define ZORVIK_RD_STEP_H

#include "mesh/store.h"
#include "rd/rd.h"

namespace rdstep {


// The model's state as the step sees it: the store's arrays and the
// parameters, copied once per step so the loops read them from registers.
struct Fields {
    const int (*nb)[3];
    const float (*w)[3];    // weights of the links (for g1 and g2 too, when undirected)
    float *BETA, *g1, *g2, *r, *s1, *s2;
    float *dg1, *dg2, *dr, *ds1, *ds2;
    float *activator;
    float kg, kr, ks, Dg, Ds, p3, speed;
    bool randomMode;
    int nscan;                  // entries of the initiator table to scan
    int held[kInitiatorSlots];   // those entries
};

inline Fields currentFields() {
    Fields f;
    f.nb = neighbours;
    f.w = diffusion;
    f.BETA = BETA;
    f.g1 = g1;
    f.g2 = g2;
    f.r = r;
    f.s1 = s1;
    f.s2 = s2;
    f.dg1 = dg1;
    f.dg2 = dg2;
    f.dr = dr;
    f.ds1 = ds1;
    f.ds2 = ds2;
    f.activator = activator;
    f.kg = kg;
    f.kr = kr;
    f.ks = ks;
    f.Dg = ::Dg;
    f.Ds = ::Ds;
    f.p3 = ::p3;
    f.speed = ::speed;
    f.randomMode = maxinitiators <= 0;
    // The table has ten entries: a larger count never reads past it.
    f.nscan = maxinitiators <= 0 ? 0
              : maxinitiators > kInitiatorSlots ? kInitiatorSlots
                                               : maxinitiators;
    for (int k = 0; k < kInitiatorSlots; ++k) f.held[k] = initiators[k];
    return f;
}

// Weighted sum of a species over the three neighbours of a cell, with the
// weight table `weights`.
template <typename E>
inline float neighbourSum(const Fields &f, const float (*weights)[3], const float *x, int i) {
    const int *n = f.nb[i];
    const float *w = weights[i];
    return static_cast<float>(E(w[0]) * E(x[n[0]]) + E(w[1]) * E(x[n[1]]) +
                              E(w[2]) * E(x[n[2]]));
}

// Pass 1 for cell i: the five rates, from the concentrations at the start of
// the step; g1 and g2 diffuse with the weight table `wg` (the activator
// weights of a directed mesh, or f.w), s1 and s2 with f.w.
template <typename E>
inline void ratesWith(const Fields &f, const float (*wg)[3], int i) {
    const E c001 = E(0.01f);
    const float ng1 = neighbourSum<E>(f, wg, f.g1, i);
    const float ng2 = neighbourSum<E>(f, wg, f.g2, i);
    const float ns1 = neighbourSum<E>(f, f.w, f.s1, i);
    const float ns2 = neighbourSum<E>(f, f.w, f.s2, i);
    const E G1 = f.g1[i], G2 = f.g2[i], R = f.r[i], S1 = f.s1[i], S2 = f.s2[i];
    float a1 = static_cast<float>(c001 * G1 * G1 * S2);
    if (f.randomMode) a1 = static_cast<float>(E(a1) * E(f.BETA[i]));
    const float a2 = static_cast<float>(c001 * G2 * G2 * S1);
    f.dg1[i] = static_cast<float>(G1 * E(f.kg) + E(f.Dg) * E(ng1) + E(a1) / R);
    f.dg2[i] = static_cast<float>(G2 * E(f.kg) + E(f.Dg) * E(ng2) + E(a2) / R);
    f.dr[i] = static_cast<float>(R * E(f.kr) + E(a1) + E(a2));
    f.ds1[i] = static_cast<float>(S1 * E(f.ks) + E(f.Ds) * E(ns1) + E(f.p3) * G1);
    f.ds2[i] = static_cast<float>(S2 * E(f.ks) + E(f.Ds) * E(ns2) + E(f.p3) * G2);
}

// Pass 1 for cell i with f.w for every species: the undirected step.
template <typename E>
inline void rates(const Fields &f, int i) {
    ratesWith<E>(f, f.w, i);
}

// Pass 2 for cell i: apply the rates unless the cell is held, then refresh
// its level.
template <typename E>
inline void apply(const Fields &f, int i) {
    bool held = false;
    for (int k = 0; k < f.nscan; ++k) held = held || f.held[k] == i;
    if (!held) {
        const E dt = f.speed;
        f.g1[i] = static_cast<float>(E(f.g1[i]) + dt * E(f.dg1[i]));
        f.g2[i] = static_cast<float>(E(f.g2[i]) + dt * E(f.dg2[i]));
        f.r[i] = static_cast<float>(E(f.r[i]) + dt * E(f.dr[i]));
        f.s1[i] = static_cast<float>(E(f.s1[i]) + dt * E(f.ds1[i]));
        f.s2[i] = static_cast<float>(E(f.s2[i]) + dt * E(f.ds2[i]));
    }
    f.activator[i] = f.g1[i];
}

}  // namespace rdstep

#endif
