#!/usr/bin/env python3
"""Independent calculation of the stripe pattern on the torus grid used by the
regression test, in exact rational arithmetic.

Every operation is computed exactly with fractions and then rounded, half to
even, to a 64-bit significand (the x87 extended format), and every stored value
to a 24-bit significand (float). Nothing here uses the machine's floating
point, so it checks the program's arithmetic without sharing it.

Writes two files:
  <out>.pattern  the pattern export: the header line, then "%f" per cell
  <out>.state    g1 g2 r s1 s2 of every cell as the hex bits of the floats

usage: reference_pattern.py NU NV STEPS HEADER OUT
"""
import struct
import sys
from fractions import Fraction as Q


def rnd(x, p, emin):
    """x rounded to nearest, ties to even, with a p-bit significand and
    smallest normal exponent emin (gradual underflow below it)."""
    if x == 0:
        return Q(0)
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    e = max(e, emin)
    scale = Q(2) ** (p - 1 - e)
    m = a * scale
    n, rem = divmod(m.numerator, m.denominator)
    twice = 2 * rem
    if twice > m.denominator or (twice == m.denominator and n % 2 == 1):
        n += 1
    y = n / scale
    return y if x > 0 else -y


def F(x):  # store as float
    return rnd(x, 24, -126)


def X(x):  # result of one extended-precision operation
    return rnd(x, 64, -16382)


def D(x):  # a double constant
    return rnd(x, 53, -1022)


def add(a, b): return X(a + b)
def mul(a, b): return X(a * b)
def div(a, b): return X(a / b)


def torus(nu, nv):
    """Neighbours and weights of the torus grid, numbered as the test numbers it:
    quad (i, j) holds the lower cell 2*(i*nv+j) and the upper cell after it."""
    def cell(i, j, up):
        return 2 * ((i % nu) * nv + (j % nv)) + up
    nb, w = [], []
    wa, wb, wd = Q(5, 4), Q(1), Q(3, 4)
    for i in range(nu):
        for j in range(nv):
            nb.append([cell(i, j - 1, 1), cell(i + 1, j, 1), cell(i, j, 1)])
            w.append([wa, wb, wd])
            nb.append([cell(i, j, 0), cell(i, j + 1, 0), cell(i - 1, j, 0)])
            w.append([wd, wa, wb])
    return nb, w


def main():
    nu, nv, steps = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    header, out = sys.argv[4], sys.argv[5]
    nb, w = torus(nu, nv)
    n = len(nb)

    p1, p2, p3 = F(Q('0.04')), F(Q('0.06')), F(Q('0.04'))
    Dg, Ds = F(Q('0.05')), F(Q('0.2'))
    speed, g1rand = F(Q(1)), F(Q('0.02'))
    c01, c02 = F(Q('0.01')), D(Q('0.02'))

    # initial state and the random factor
    state = 1
    g1, g2, r, s1, s2, beta = ([None] * n for _ in range(6))
    for i in range(n):
        g1[i] = F(div(p2, add(p1, p1)))
        g2[i] = g1[i]
        r[i] = F(div(mul(mul(mul(g1[i], c02), g1[i]), g1[i]), p2))
        s1[i] = s2[i] = g1[i]
        state = (state * 214013 + 2531011) % 2 ** 32
        u = Q((state >> 16) & 0x7FFF)
        beta[i] = F(add(div(mul(u, g1rand), Q(32768)), add(Q(1), -div(g1rand, Q(2)))))
    kg = F(add(-p1, -mul(Dg, Q(3))))
    kr = -p2
    ks = F(add(-p3, -mul(Ds, Q(3))))

    def nsum(x, i):
        (a, b, c), (wa_, wb_, wc_) = nb[i], w[i]
        return F(add(add(mul(wa_, x[a]), mul(wb_, x[b])), mul(wc_, x[c])))

    for _ in range(steps):
        rates = []
        for i in range(n):
            ng1, ng2, ns1, ns2 = nsum(g1, i), nsum(g2, i), nsum(s1, i), nsum(s2, i)
            a1 = F(mul(mul(mul(c01, g1[i]), g1[i]), s2[i]))
            a1 = F(mul(a1, beta[i]))  # random mode
            a2 = F(mul(mul(mul(c01, g2[i]), g2[i]), s1[i]))
            dg1 = F(add(add(mul(g1[i], kg), mul(Dg, ng1)), div(a1, r[i])))
            dg2 = F(add(add(mul(g2[i], kg), mul(Dg, ng2)), div(a2, r[i])))
            dr = F(add(add(mul(r[i], kr), a1), a2))
            ds1 = F(add(add(mul(s1[i], ks), mul(Ds, ns1)), mul(p3, g1[i])))
            ds2 = F(add(add(mul(s2[i], ks), mul(Ds, ns2)), mul(p3, g2[i])))
            rates.append((dg1, dg2, dr, ds1, ds2))
        for i in range(n):
            dg1, dg2, dr, ds1, ds2 = rates[i]
            g1[i] = F(add(g1[i], mul(speed, dg1)))
            g2[i] = F(add(g2[i], mul(speed, dg2)))
            r[i] = F(add(r[i], mul(speed, dr)))
            s1[i] = F(add(s1[i], mul(speed, ds1)))
            s2[i] = F(add(s2[i], mul(speed, ds2)))

    def hexbits(x):
        return struct.pack('>f', float(x)).hex()

    with open(out + '.pattern', 'w') as f:
        f.write(header + '\n')
        for i in range(n):
            f.write('%f\n' % float(g1[i]))
    with open(out + '.state', 'w') as f:
        for i in range(n):
            f.write(' '.join(hexbits(x[i]) for x in (g1, g2, r, s1, s2)) + '\n')


if __name__ == '__main__':
    main()
